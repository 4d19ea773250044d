// Tests that run once in the C locale and once in a locale that writes decimals with a comma, set for
// the whole process as the operator program sets it. The comma locale is made with localedef into a
// temporary folder of the build tree (LOCPATH points at it), once for all the tests of a build.
#pragma once

#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale>
#include <string>
#include <system_error>

namespace test_support {

inline constexpr const char* kCommaDecimalLocale = "de_DE.UTF-8";

// The localedef program found on PATH, or empty.
inline std::string LocaledefPath() {
    return FindOnPath("localedef");
}

// The named C++ locale. glibc's newlocale does not free its LOCPATH search list; that allocation is not
// the test's and is kept out of the leak check.
inline std::locale NamedLocale(const std::string& name) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler glibcLeak;
#endif
    return std::locale(name);
}

// The folder for LOCPATH that holds the comma locale, made on first use. Empty when localedef is
// missing; a failure of localedef fails the calling test.
inline std::string CommaDecimalLocaleFolder() {
    namespace fs = std::filesystem;
    const std::string localedef = LocaledefPath();
    if (localedef.empty())
        return {};
    const fs::path folder = fs::path(VARNOLUX_BINARY_DIR) / "test-locales";
    const fs::path made = folder / kCommaDecimalLocale;
    std::error_code ec;
    if (fs::exists(made / "LC_NUMERIC", ec))
        return folder.string();
    fs::create_directories(folder, ec);
    // Made in a folder of its own and moved into place, so tests running side by side never see half a
    // locale.
    std::string temp = (folder / "making-XXXXXX").string();
    if (::mkdtemp(temp.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder in " << folder;
        return {};
    }
    const int rc = RunProgram({localedef, "-i", "de_DE", "-f", "UTF-8", temp + "/" + kCommaDecimalLocale});
    if (rc != 0 || !fs::exists(fs::path(temp) / kCommaDecimalLocale / "LC_NUMERIC", ec)) {
        ADD_FAILURE() << "localedef -i de_DE -f UTF-8 failed (exit " << rc
                      << "); are the locale sources installed (Debian package locales)?";
        fs::remove_all(temp, ec);
        return {};
    }
    fs::rename(fs::path(temp) / kCommaDecimalLocale, made, ec); // another test may have been first
    fs::remove_all(temp, ec);
    return folder.string();
}

// A fixture run with its parameter as the process locale, "C" or kCommaDecimalLocale: set for the C
// library and as the global C++ locale before Base::SetUp, and back to C after Base::TearDown (which runs
// only when Base::SetUp did).
template <class Base = ::testing::Test>
class InLocale : public Base, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        const std::string name = this->GetParam();
        if (name != "C") {
            const std::string localeFolder = CommaDecimalLocaleFolder();
            if (this->HasFailure())
                return;
            if (localeFolder.empty())
                GTEST_SKIP() << "localedef is not installed: the comma-decimal locale cannot be made";
            ::setenv("LOCPATH", localeFolder.c_str(), 1);
        }
        try {
            std::locale::global(NamedLocale(name));
        } catch (const std::exception& e) {
            FAIL() << "cannot set the locale " << name << ": " << e.what();
        }
        ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr) << name;
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 2.5);
        ASSERT_STREQ(text, name == "C" ? "2.5" : "2,5") << "the C library does not follow " << name;
        baseSetUp_ = true;
        Base::SetUp();
    }
    void TearDown() override {
        if (baseSetUp_)
            Base::TearDown();
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }

private:
    bool baseSetUp_ = false;
};

using LocaleTest = InLocale<>;

inline std::string LocaleTestName(const ::testing::TestParamInfo<const char*>& info) {
    return std::strcmp(info.param, "C") == 0 ? "CLocale" : "CommaDecimalLocale";
}

} // namespace test_support

// Runs every TEST_P of the suite in the C locale and in the comma-decimal locale.
#define VARNOLUX_IN_BOTH_LOCALES(suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(Locales, suite, ::testing::Values("C", ::test_support::kCommaDecimalLocale),    \
                             ::test_support::LocaleTestName)
