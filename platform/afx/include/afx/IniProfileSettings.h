#pragma once
// Profile settings in an INI file (library afx_ini, the only part of this layer that uses QtCore).
// Sections are INI groups, entries keys; text keeps its bytes (each byte is one Latin-1
// character in the file). Every write is flushed to the file at once. A new settings file is made
// readable by its owner only (rw-------); an existing one keeps its mode.

#include "afx/ProfileSettings.h"

#include <memory>

namespace afx {

class IniProfileSettings : public ProfileSettings {
public:
    // The user's settings file of organisation "Varnolux", application "Varnolux".
    IniProfileSettings();
    // A settings file at this path (created on the first write).
    explicit IniProfileSettings(const CString& filePath);
    ~IniProfileSettings() override;

    CString FilePath() const;

protected:
    std::optional<CString> Read(const CString& section, const CString& entry) override;
    bool Write(const CString& section, const CString& entry, const CString& value) override;

private:
    struct Store;
    std::unique_ptr<Store> store_;
};

} // namespace afx
