#include "afx/StartupFolder.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace afx {

namespace {

std::mutex processMutex;
std::optional<CString> processFolder;

} // namespace

StartupFolderChoice FindStartupFolder(ProfileSettings& settings) {
    StartupFolderChoice choice;
    if (settings.HasEntry(kInstallSection, kStartupPathEntry)) {
        const CString folder = settings.GetProfileString(kInstallSection, kStartupPathEntry);
        if (!folder.IsEmpty()) {
            choice.folder = folder;
            choice.source = StartupFolderChoice::Setting;
            return choice;
        }
        choice.settingUnusable = true;
    }
    const char* home = std::getenv(kHomeVariable);
    if (home && *home) {
        choice.folder = home;
        choice.source = StartupFolderChoice::Environment;
        return choice;
    }
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    choice.folder = error ? CString(".") : CString(cwd.string());
    choice.source = StartupFolderChoice::CurrentDirectory;
    return choice;
}

CString StartupFolder() {
    {
        std::lock_guard lock(processMutex);
        if (processFolder)
            return *processFolder;
    }
    const CString found = FindStartupFolder(Profile()).folder;
    std::lock_guard lock(processMutex);
    if (!processFolder)
        processFolder = found;
    return *processFolder;
}

void SetStartupFolder(const CString& folder) {
    std::lock_guard lock(processMutex);
    processFolder = folder;
}

} // namespace afx
