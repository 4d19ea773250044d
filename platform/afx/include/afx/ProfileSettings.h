#pragma once
// Profile settings: named sections of entries, as the program's settings store.
//
// Every value is kept as text. GetProfileInt gives the default when the entry is missing or its
// text is not a whole number (surrounding white space allowed); WriteProfileInt stores decimal
// text. Section and entry names compare exactly (case-sensitive).
//
// The program's own keys lie in the section kProfileSection. Profile() is the process-wide
// store: an in-memory one until SetProfile installs another (the program installs the INI
// implementation from the afx_ini library at start-up; tests install a MemoryProfileSettings or
// an IniProfileSettings on a temporary file). Install it before other threads use it.

#include "afx/CString.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace afx {

inline constexpr const char* kProfileSection = "Version 2.2";

class ProfileSettings {
public:
    virtual ~ProfileSettings() = default;

    int GetProfileInt(const CString& section, const CString& entry, int defaultValue);
    CString GetProfileString(const CString& section, const CString& entry,
                             const CString& defaultValue = CString());
    // False when the store could not be written.
    bool WriteProfileInt(const CString& section, const CString& entry, int value);
    bool WriteProfileString(const CString& section, const CString& entry, const CString& value);
    bool HasEntry(const CString& section, const CString& entry) { return Read(section, entry).has_value(); }

protected:
    virtual std::optional<CString> Read(const CString& section, const CString& entry) = 0;
    virtual bool Write(const CString& section, const CString& entry, const CString& value) = 0;
};

class MemoryProfileSettings : public ProfileSettings {
protected:
    std::optional<CString> Read(const CString& section, const CString& entry) override;
    bool Write(const CString& section, const CString& entry, const CString& value) override;

private:
    std::map<std::pair<std::string, std::string>, CString> values_;
};

ProfileSettings& Profile();
void SetProfile(std::shared_ptr<ProfileSettings> settings);

} // namespace afx
