#include "afx/ProfileSettings.h"
#include "afx/IniProfileSettings.h"
#include "afx/StartupFolder.h"

#include "support/FileMode.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using afx::kProfileSection;

namespace {

struct Store {
    const char* name;
    std::function<std::unique_ptr<afx::ProfileSettings>(const test_support::TempDir&)> make;
};

class ProfileStores : public ::testing::TestWithParam<Store> {
protected:
    test_support::TempDir dir;
};

} // namespace

TEST_P(ProfileStores, MissingEntriesGiveDefaults) {
    auto settings = GetParam().make(dir);
    EXPECT_EQ(settings->GetProfileInt(kProfileSection, "LogFileCounter", 1), 1);
    EXPECT_EQ(settings->GetProfileString(kProfileSection, "MaskEdgeTolerance", "60"), "60");
    EXPECT_EQ(settings->GetProfileString(kProfileSection, "OpenFileName"), "");
    EXPECT_FALSE(settings->HasEntry(kProfileSection, "OpenFileName"));
}

TEST_P(ProfileStores, IntegersAreDecimalTextAndBadTextGivesTheDefault) {
    auto settings = GetParam().make(dir);
    ASSERT_TRUE(settings->WriteProfileInt(kProfileSection, "LogFileCounter", -12));
    EXPECT_EQ(settings->GetProfileInt(kProfileSection, "LogFileCounter", 1), -12);
    EXPECT_EQ(settings->GetProfileString(kProfileSection, "LogFileCounter"), "-12");
    struct Case {
        const char* text;
        int want;
    };
    const Case cases[] = {{" 42 ", 42}, {"abc", 7}, {"12abc", 7}, {"", 7}, {"99999999999", 7}, {"0", 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(settings->WriteProfileString(kProfileSection, "Value", c.text));
        EXPECT_EQ(settings->GetProfileInt(kProfileSection, "Value", 7), c.want) << '"' << c.text << '"';
    }
}

TEST_P(ProfileStores, TextKeepsItsBytesAndSectionsAreSeparate) {
    auto settings = GetParam().make(dir);
    const char* texts[] = {"C:\\Plant\\Defective Vehicles.mdb",
                           "a,b;c=d",
                           "@Variant(x)",
                           "  spaced  ",
                           "caf\xE9 \"q\"",
                           "",
                           "line\\nbreak"};
    for (const char* text : texts) {
        ASSERT_TRUE(settings->WriteProfileString(kProfileSection, "VEHICLE_DATABASE", text));
        EXPECT_EQ(settings->GetProfileString(kProfileSection, "VEHICLE_DATABASE", "default"), text);
    }
    settings->WriteProfileString("Other", "VEHICLE_DATABASE", "other");
    EXPECT_EQ(settings->GetProfileString(kProfileSection, "VEHICLE_DATABASE"), "line\\nbreak");
    EXPECT_EQ(settings->GetProfileString("Other", "VEHICLE_DATABASE"), "other");
    EXPECT_FALSE(settings->HasEntry(kProfileSection, "vehicle_database"));
}

INSTANTIATE_TEST_SUITE_P(Afx, ProfileStores,
                         ::testing::Values(Store{"Memory",
                                                 [](const test_support::TempDir&) {
                                                     return std::make_unique<afx::MemoryProfileSettings>();
                                                 }},
                                           Store{"Ini",
                                                 [](const test_support::TempDir& dir) {
                                                     return std::make_unique<afx::IniProfileSettings>(
                                                         CString(dir.File("v.ini")));
                                                 }}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(IniProfileSettings, ValuesPersistInTheFile) {
    test_support::TempDir dir;
    const CString path(dir.File("sub/varnolux.ini"));
    {
        afx::IniProfileSettings settings(path);
        EXPECT_EQ(settings.FilePath(), path);
        settings.WriteProfileInt(kProfileSection, "FastZoomMode", 1);
        settings.WriteProfileString(kProfileSection, "OpenFileName", "body \xE9.psr");
    }
    ASSERT_TRUE(std::filesystem::exists(path.GetString()));
    afx::IniProfileSettings again(path);
    EXPECT_EQ(again.GetProfileInt(kProfileSection, "FastZoomMode", 0), 1);
    EXPECT_EQ(again.GetProfileString(kProfileSection, "OpenFileName"), "body \xE9.psr");
}

// The settings file holds the certification password's hash: a new one is readable by its owner only,
// whatever the umask leaves; a mode an installation gave the file stays through every write.
TEST(IniProfileSettings, ANewFileIsTheOwnersAloneAndAnExistingOneKeepsItsMode) {
    test_support::TempDir dir;
    const test_support::UmaskScope umask(022);
    const std::string path = dir.File("config/Varnolux/Varnolux.ini");
    afx::IniProfileSettings settings{CString(path)};
    settings.WriteProfileString(kProfileSection, "CertificationPasswordHash", "$argon2id$v=19$...");
    EXPECT_EQ(test_support::FileMode(path), 0600);
    settings.WriteProfileInt(kProfileSection, "QVT_IP_1", 10);
    EXPECT_EQ(test_support::FileMode(path), 0600);

    const std::string installed = dir.File("installed.ini");
    std::ofstream(installed) << "[Version%202.2]\nQVT_IP_1=192\n";
    ::chmod(installed.c_str(), 0640);
    afx::IniProfileSettings kept{CString(installed)};
    kept.WriteProfileInt(kProfileSection, "QVT_IP_1", 11);
    EXPECT_EQ(test_support::FileMode(installed), 0640);
    EXPECT_EQ(afx::IniProfileSettings(CString(installed)).GetProfileInt(kProfileSection, "QVT_IP_1", 0), 11);
}

TEST(IniProfileSettings, ReadsAHandWrittenFile) {
    test_support::TempDir dir;
    const std::string path = dir.File("hand.ini");
    std::ofstream(path) << "[VarnoluxInstall]\nstartupPath=/opt/varnolux\n\n[Version%202.2]\nQVT_IP_1=192\n";
    afx::IniProfileSettings settings{CString(path)};
    EXPECT_EQ(settings.GetProfileString(afx::kInstallSection, afx::kStartupPathEntry), "/opt/varnolux");
    EXPECT_EQ(settings.GetProfileInt(kProfileSection, "QVT_IP_1", 0), 192);
}

TEST(StartupFolder, SettingThenEnvironmentThenCurrentDirectory) {
    afx::MemoryProfileSettings settings;
    ::unsetenv(afx::kHomeVariable);
    afx::StartupFolderChoice choice = afx::FindStartupFolder(settings);
    EXPECT_EQ(choice.source, afx::StartupFolderChoice::CurrentDirectory);
    EXPECT_EQ(choice.folder, CString(std::filesystem::current_path().string()));
    EXPECT_FALSE(choice.settingUnusable);

    ::setenv(afx::kHomeVariable, "/srv/varnolux-home", 1);
    choice = afx::FindStartupFolder(settings);
    EXPECT_EQ(choice.source, afx::StartupFolderChoice::Environment);
    EXPECT_EQ(choice.folder, "/srv/varnolux-home");

    settings.WriteProfileString(afx::kInstallSection, afx::kStartupPathEntry, "");
    choice = afx::FindStartupFolder(settings);
    EXPECT_EQ(choice.source, afx::StartupFolderChoice::Environment);
    EXPECT_TRUE(choice.settingUnusable);

    settings.WriteProfileString(afx::kInstallSection, afx::kStartupPathEntry, "/opt/plant");
    choice = afx::FindStartupFolder(settings);
    EXPECT_EQ(choice.source, afx::StartupFolderChoice::Setting);
    EXPECT_EQ(choice.folder, "/opt/plant");
    EXPECT_FALSE(choice.settingUnusable);
}

TEST(StartupFolder, ProcessWideFolderIsFoundOnceOrSet) {
    auto settings = std::make_shared<afx::MemoryProfileSettings>();
    settings->WriteProfileString(afx::kInstallSection, afx::kStartupPathEntry, "/opt/first");
    afx::SetProfile(settings);
    EXPECT_EQ(afx::StartupFolder(), "/opt/first");
    settings->WriteProfileString(afx::kInstallSection, afx::kStartupPathEntry, "/opt/second");
    EXPECT_EQ(afx::StartupFolder(), "/opt/first");
    afx::SetStartupFolder("/tmp/injected");
    EXPECT_EQ(afx::StartupFolder(), "/tmp/injected");
    EXPECT_EQ(&afx::Profile(), settings.get());
    afx::SetProfile(nullptr);
    EXPECT_NE(&afx::Profile(), settings.get()); // back to a fresh in-memory store
    EXPECT_FALSE(afx::Profile().HasEntry(afx::kInstallSection, afx::kStartupPathEntry));
}
