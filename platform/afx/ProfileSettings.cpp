#include "afx/ProfileSettings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace afx {

namespace {

std::optional<int> ParseInt(const CString& text) {
    CString trimmed(text);
    trimmed.Trim();
    if (trimmed.IsEmpty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(trimmed.GetString(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

std::mutex processMutex;
std::shared_ptr<ProfileSettings> processProfile;

} // namespace

int ProfileSettings::GetProfileInt(const CString& section, const CString& entry, int defaultValue) {
    const std::optional<CString> text = Read(section, entry);
    if (!text)
        return defaultValue;
    return ParseInt(*text).value_or(defaultValue);
}

CString ProfileSettings::GetProfileString(const CString& section, const CString& entry,
                                          const CString& defaultValue) {
    return Read(section, entry).value_or(defaultValue);
}

bool ProfileSettings::WriteProfileInt(const CString& section, const CString& entry, int value) {
    CString text;
    text.Format("%d", value);
    return Write(section, entry, text);
}

bool ProfileSettings::WriteProfileString(const CString& section, const CString& entry, const CString& value) {
    return Write(section, entry, value);
}

std::optional<CString> MemoryProfileSettings::Read(const CString& section, const CString& entry) {
    const auto it = values_.find({section.str(), entry.str()});
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

bool MemoryProfileSettings::Write(const CString& section, const CString& entry, const CString& value) {
    values_[{section.str(), entry.str()}] = value;
    return true;
}

ProfileSettings& Profile() {
    std::lock_guard lock(processMutex);
    if (!processProfile)
        processProfile = std::make_shared<MemoryProfileSettings>();
    return *processProfile;
}

void SetProfile(std::shared_ptr<ProfileSettings> settings) {
    std::lock_guard lock(processMutex);
    processProfile = std::move(settings);
}

} // namespace afx
