#include "document/ProgramSettings.h"

#include "numtext/CLocale.h"

namespace document {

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

} // namespace document
