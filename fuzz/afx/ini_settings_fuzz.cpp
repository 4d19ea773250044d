// Fuzz target: the INI settings file. Whatever the file holds, the settings the program reads come back
// as text or their defaults, and a value written afterwards reads back as written.

#include "FuzzFolder.h"

#include "afx/IniProfileSettings.h"
#include "afx/ProfileSettings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::TemporaryFolder folder;
    const auto path = folder.Write("settings.ini", data, size);
    {
        afx::IniProfileSettings settings(path.c_str());
        for (const char* entry : {"Slider1Sensor0", "Slider5Sensor3", "LogFileCounter", "GetQVTImages"})
            settings.GetProfileInt(afx::kProfileSection, entry, 7);
        settings.GetProfileString(afx::kProfileSection, "CertificationPasswordHash", "");
        settings.GetProfileString("VarnoluxInstall", "startupPath", "");
        if (!settings.WriteProfileInt(afx::kProfileSection, "LogFileCounter", 12345))
            return 0; // a file QSettings will not rewrite
    }
    afx::IniProfileSettings again(path.c_str());
    if (again.GetProfileInt(afx::kProfileSection, "LogFileCounter", -1) != 12345)
        std::abort();
    return 0;
}
