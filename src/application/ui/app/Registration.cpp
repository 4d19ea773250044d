#include "ui/app/Registration.h"

#include "com/error.h"
#include "com/interfaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <dlfcn.h>

namespace ui::app {

namespace {

constexpr const char* kMimeType = "application/x-varnolux-repair";

QString DesktopEntry(const QString& program) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Varnolux\n"
                          "Comment=Plans the repair of paint defects on car bodies\n"
                          "Exec=\"%1\"\n"
                          "Icon=varnolux\n"
                          "Terminal=false\n"
                          "Categories=Science;Engineering;\n"
                          "MimeType=%2;\n")
        .arg(program, kMimeType);
}

QString MimePackage() {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"%1\">\n"
                          "    <comment>Repair Document</comment>\n"
                          "    <glob pattern=\"*.psr\"/>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n")
        .arg(kMimeType);
}

bool WriteFile(const QString& path, const QString& text, QStringList& errors) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 ||
        !file.flush()) {
        errors << QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool RemoveFile(const QString& path, QStringList& errors) {
    if (!QFile::exists(path) || QFile::remove(path))
        return true;
    errors << QStringLiteral("Cannot remove %1").arg(path);
    return false;
}

// Runs the library's DllRegisterServer or DllUnregisterServer.
bool CallServerEntry(const QString& library, bool unregister, QStringList& errors) {
    void* handle = dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        errors << QStringLiteral("Cannot load %1: %2").arg(library, QString::fromLocal8Bit(dlerror()));
        return false;
    }
    const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, name));
    bool ok = entry != nullptr;
    if (!entry) {
        errors << QStringLiteral("%1 has no %2").arg(library, name);
    } else {
        const HRESULT hr = entry();
        if (FAILED(hr)) {
            std::string why = com::TakeErrorInfo(hr);
            if (why.empty())
                why = com::HResultMessage(hr);
            errors << QStringLiteral("%1 of %2 failed: %3").arg(name, library, QString::fromStdString(why));
            ok = false;
        }
    }
    dlclose(handle);
    return ok;
}

// Tells the desktop's caches, where their tools are installed; an argument list, no shell.
void RefreshDesktopCaches(const RegistrationPaths& paths) {
    const QString mime = QStandardPaths::findExecutable("update-mime-database");
    if (!mime.isEmpty())
        QProcess::execute(mime, {paths.dataHome + "/mime"});
    const QString desktop = QStandardPaths::findExecutable("update-desktop-database");
    if (!desktop.isEmpty())
        QProcess::execute(desktop, {paths.dataHome + "/applications"});
}

} // namespace

RegistrationPaths DefaultRegistrationPaths() {
    RegistrationPaths paths;
    paths.program = QCoreApplication::applicationFilePath();
    const QString here = QCoreApplication::applicationDirPath();
    const std::pair<const char*, const char*> components[] = {{"libKortabase.so", VARNOLUX_KORTABASE_LIBRARY},
                                                              {"libTavril.so", VARNOLUX_TAVRIL_LIBRARY}};
    for (const auto& [name, built] : components) {
        const QString beside = here + '/' + name;
        paths.componentLibraries << (QFile::exists(beside) ? beside : QString::fromLocal8Bit(built));
    }
    paths.dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (paths.dataHome.isEmpty())
        paths.dataHome = QDir::homePath() + "/.local/share";
    return paths;
}

QString DesktopEntryPath(const RegistrationPaths& paths) {
    return paths.dataHome + "/applications/varnolux.desktop";
}

QString MimePackagePath(const RegistrationPaths& paths) {
    return paths.dataHome + "/mime/packages/varnolux-repair.xml";
}

bool RegisterProgram(const RegistrationPaths& paths, QStringList& errors) {
    bool ok = true;
    for (const QString& library : paths.componentLibraries)
        ok = CallServerEntry(library, false, errors) && ok;
    ok = WriteFile(DesktopEntryPath(paths), DesktopEntry(paths.program), errors) && ok;
    ok = WriteFile(MimePackagePath(paths), MimePackage(), errors) && ok;
    RefreshDesktopCaches(paths);
    return ok;
}

bool UnregisterProgram(const RegistrationPaths& paths, QStringList& errors) {
    bool ok = true;
    for (const QString& library : paths.componentLibraries)
        ok = CallServerEntry(library, true, errors) && ok;
    ok = RemoveFile(DesktopEntryPath(paths), errors) && ok;
    ok = RemoveFile(MimePackagePath(paths), errors) && ok;
    RefreshDesktopCaches(paths);
    return ok;
}

} // namespace ui::app
