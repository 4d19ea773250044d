// The program's settings read and written through their declarations: the texts stored under the
// installation's keys, and what a missing or malformed entry reads as.
#include "support/CommaDecimalLocale.h"

#include "document/ProgramSettings.h"

#include "afx/ProfileSettings.h"

#include <gtest/gtest.h>

namespace {

using namespace document;

class SettingKindsTest : public test_support::LocaleTest {
protected:
    CString Stored(const char* entry) {
        return profile.GetProfileString(afx::kProfileSection, entry, "<none>");
    }
    void Store(const char* entry, const char* text) {
        profile.WriteProfileString(afx::kProfileSection, entry, text);
    }

    afx::MemoryProfileSettings profile;
};
VARNOLUX_IN_BOTH_LOCALES(SettingKindsTest);

TEST_P(SettingKindsTest, WritesLandUnderTheInstallationsKeysAsItsTexts) {
    kFastZoomModeSetting.Write(1, profile);
    kMaskEdgeToleranceSetting.Write(-7, profile);
    kMaskScannerOrToolSetting.Write(1, profile);
    kRandomLoopDelaySetting.WriteValue(2.5, profile);
    kVehicleDatabaseSetting.Write("/data/line 2/vehicles.sqlite", profile);
    kPlcAddressSetting.Write({10, 0, 300, 4}, profile);

    const std::pair<const char*, const char*> expected[] = {
        {"FastZoomMode", "1"},
        {"MaskEdgeTolerance", "-7"},
        {"MaskSLScannerOrToolFlag", "1"},
        {"LoopDelay1", "2.5"},
        {"VEHICLE_DATABASE", "/data/line 2/vehicles.sqlite"},
        {"PLC_IP_1", "10"},
        {"PLC_IP_2", "0"},
        {"PLC_IP_3", "300"},
        {"PLC_IP_4", "4"},
    };
    for (const auto& [entry, text] : expected)
        EXPECT_EQ(Stored(entry), CString(text)) << entry;
    EXPECT_EQ(kPlcAddressSetting.Read(profile), (AddressSetting::Octets{10, 0, 300, 4}));
    EXPECT_EQ(Stored("QVT_IP_1"), CString("<none>"));
}

TEST_P(SettingKindsTest, MissingAndMalformedEntriesReadAsDeclared) {
    EXPECT_EQ(kMaskToolRadiusSetting.Value(profile), 50);
    EXPECT_EQ(kRandomTestDefectsSetting.Value(profile), 25);
    EXPECT_EQ(kSensorImagesSetting.Value(profile), 0);
    EXPECT_EQ(kQvtAddressSetting.Read(profile), (AddressSetting::Octets{1, 2, 3, 4}));
    EXPECT_EQ(kVehicleDatabaseSetting.Text(profile), DefaultVehicleDatabasePath());

    // A whole number kept as text reads its leading digits, and 0 when there are none; a profile integer
    // that is no whole number gives the default.
    const struct {
        const char* text;
        int asText;
        int asInteger;
    } cases[] = {{"12", 12, 12}, {" 12 ", 12, 12}, {"12px", 12, 25}, {"wide", 0, 25}, {"", 0, 25}};
    for (const auto& c : cases) {
        Store("MaskToolRadius", c.text);
        Store("DatabaseMaxTestDefects", c.text);
        EXPECT_EQ(kMaskToolRadiusSetting.Value(profile), c.asText) << '"' << c.text << '"';
        EXPECT_EQ(kRandomTestDefectsSetting.Value(profile), c.asInteger) << '"' << c.text << '"';
    }

    Store("LoopDelay1", "0,5");
    EXPECT_DOUBLE_EQ(kRandomLoopDelaySetting.Value(profile), 0.0);
}

} // namespace
