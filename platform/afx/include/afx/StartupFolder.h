#pragma once
// The start-up folder: the folder of the program's own files (logs, reports, name lists, tables).
// Found in this order: the setting startupPath in section "VarnoluxInstall", else the environment
// variable VARNOLUX_HOME, else the current directory. The text is kept as found; no separator is
// added at its end.

#include "afx/CString.h"
#include "afx/ProfileSettings.h"

namespace afx {

inline constexpr const char* kInstallSection = "VarnoluxInstall";
inline constexpr const char* kStartupPathEntry = "startupPath";
inline constexpr const char* kHomeVariable = "VARNOLUX_HOME";

struct StartupFolderChoice {
    enum Source { Setting, Environment, CurrentDirectory };
    CString folder;
    Source source = CurrentDirectory;
    // The setting exists but is empty, so a later source was taken; the program tells the operator.
    bool settingUnusable = false;
};

StartupFolderChoice FindStartupFolder(ProfileSettings& settings);

// Process-wide: the folder set by SetStartupFolder, else FindStartupFolder(Profile()) found once.
CString StartupFolder();
void SetStartupFolder(const CString& folder);

} // namespace afx
