#pragma once
// The registration switches: the component libraries into the class registry (through their own
// DllRegisterServer), and the program's desktop entry and the .psr file type under the user's XDG
// data folder; unregistration takes them out again.

#include <QString>
#include <QStringList>

namespace ui::app {

struct RegistrationPaths {
    QStringList componentLibraries; // absolute paths of the component libraries
    QString program;                // the program to start from the desktop entry
    QString dataHome;               // $XDG_DATA_HOME, else ~/.local/share
};

// The component libraries beside the program, else where this build made them; the program's own
// path; the user's data folder.
RegistrationPaths DefaultRegistrationPaths();

// Each failure is written to errors; true when everything was done.
bool RegisterProgram(const RegistrationPaths& paths, QStringList& errors);
bool UnregisterProgram(const RegistrationPaths& paths, QStringList& errors);

QString DesktopEntryPath(const RegistrationPaths& paths);
QString MimePackagePath(const RegistrationPaths& paths);

} // namespace ui::app
