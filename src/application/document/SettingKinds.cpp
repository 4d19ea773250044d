#include "document/SettingKinds.h"

#include "numtext/CLocale.h"

#include <cstdlib>

namespace document {

int IntegerSetting::Value(afx::ProfileSettings& profile) const {
    return profile.GetProfileInt(section, entry, fallback);
}

bool IntegerSetting::Write(int value, afx::ProfileSettings& profile) const {
    return profile.WriteProfileInt(section, entry, value);
}

int IntegerTextSetting::Value(afx::ProfileSettings& profile) const {
    return std::atoi(profile.GetProfileString(section, entry, fallback).GetString());
}

bool IntegerTextSetting::Write(int value, afx::ProfileSettings& profile) const {
    CString text;
    text.Format("%d", value);
    return profile.WriteProfileString(section, entry, text);
}

CString DecimalSetting::Text(afx::ProfileSettings& profile) const {
    return profile.GetProfileString(section, entry, fallback);
}

double DecimalSetting::Value(afx::ProfileSettings& profile) const {
    return numtext::Strtod(Text(profile).GetString(), nullptr);
}

bool DecimalSetting::Write(const CString& text, afx::ProfileSettings& profile) const {
    return profile.WriteProfileString(section, entry, text);
}

bool DecimalSetting::WriteValue(double value, afx::ProfileSettings& profile) const {
    CString text;
    {
        const numtext::CLocaleScope cLocale;
        text.Format("%g", value);
    }
    return Write(text, profile);
}

CString TextSetting::Text(afx::ProfileSettings& profile) const {
    if (profile.HasEntry(section, entry))
        return profile.GetProfileString(section, entry);
    return fallback ? fallback() : CString();
}

bool TextSetting::Write(const CString& text, afx::ProfileSettings& profile) const {
    return profile.WriteProfileString(section, entry, text);
}

namespace {

CString OctetEntry(const char* prefix, int index) {
    CString entry;
    entry.Format("%s%d", prefix, index + 1);
    return entry;
}

} // namespace

AddressSetting::Octets AddressSetting::Read(afx::ProfileSettings& profile) const {
    Octets octets{};
    for (int i = 0; i < 4; ++i)
        octets[static_cast<std::size_t>(i)] = profile.GetProfileInt(section, OctetEntry(prefix, i), i + 1);
    return octets;
}

bool AddressSetting::Write(const Octets& octets, afx::ProfileSettings& profile) const {
    bool written = true;
    for (int i = 0; i < 4; ++i)
        written =
            profile.WriteProfileInt(section, OctetEntry(prefix, i), octets[static_cast<std::size_t>(i)]) &&
            written;
    return written;
}

} // namespace document
