// The comma-decimal locale for tests: made with localedef into a temporary folder of the build tree
// (LOCPATH points at it), once for all the tests of a build. Needs no test framework.
#pragma once

#include "support/BuildPaths.h"
#include "support/RunProgram.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

inline constexpr const char* kCommaDecimalLocale = "de_DE.UTF-8";

// The localedef program found on PATH, or empty.
inline std::string LocaledefPath() {
    return FindOnPath("localedef");
}

// The folder for LOCPATH that holds the comma locale, made on first use. Empty when localedef is
// missing (error stays empty) or when making the locale failed (error says why).
inline std::string CommaDecimalLocaleFolder(std::string& error) {
    namespace fs = std::filesystem;
    const std::string localedef = LocaledefPath();
    if (localedef.empty())
        return {};
    const fs::path folder = fs::path(test_support::BuildPath()) / "test-locales";
    const fs::path made = folder / kCommaDecimalLocale;
    std::error_code ec;
    if (fs::exists(made / "LC_NUMERIC", ec))
        return folder.string();
    fs::create_directories(folder, ec);
    // Made in a folder of its own and moved into place, so tests running side by side never see half a
    // locale.
    std::string temp = (folder / "making-XXXXXX").string();
    if (::mkdtemp(temp.data()) == nullptr) {
        error = "cannot make a temporary folder in " + folder.string();
        return {};
    }
    const int rc = RunProgram({localedef, "-i", "de_DE", "-f", "UTF-8", temp + "/" + kCommaDecimalLocale});
    if (rc != 0 || !fs::exists(fs::path(temp) / kCommaDecimalLocale / "LC_NUMERIC", ec)) {
        error = "localedef -i de_DE -f UTF-8 failed (exit " + std::to_string(rc) +
                "); are the locale sources installed (Debian package locales)?";
        fs::remove_all(temp, ec);
        return {};
    }
    fs::rename(fs::path(temp) / kCommaDecimalLocale, made, ec); // another test may have been first
    fs::remove_all(temp, ec);
    return folder.string();
}

// Sets the C library's locale of the whole process to the comma locale (LOCPATH pointing at its folder).
// Empty when set and printf writes 2.5 as "2,5"; else why not, with localedefMissing telling a machine
// without localedef (a reason to skip) from a failure.
inline std::string SetCommaDecimalCLocale(bool& localedefMissing) {
    std::string error;
    const std::string folder = CommaDecimalLocaleFolder(error);
    localedefMissing = folder.empty() && error.empty();
    if (folder.empty())
        return localedefMissing ? "localedef is not installed: the comma-decimal locale cannot be made"
                                : error;
    ::setenv("LOCPATH", folder.c_str(), 1);
    if (std::setlocale(LC_ALL, kCommaDecimalLocale) == nullptr)
        return std::string("cannot set the locale ") + kCommaDecimalLocale;
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    if (std::string(text) != "2,5")
        return std::string("the C library does not follow ") + kCommaDecimalLocale;
    return {};
}

} // namespace test_support
