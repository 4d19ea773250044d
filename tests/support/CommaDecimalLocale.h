// Tests that run once in the C locale and once in a locale that writes decimals with a comma, set for
// the whole process as the operator program sets it.
#pragma once

#include "support/CommaDecimalLocaleFolder.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <string>

namespace test_support {

// The named C++ locale. glibc's newlocale does not free its LOCPATH search list; that allocation is not
// the test's and is kept out of the leak check.
inline std::locale NamedLocale(const std::string& name) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler glibcLeak;
#endif
    return std::locale(name);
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
            std::string error;
            const std::string localeFolder = CommaDecimalLocaleFolder(error);
            if (!error.empty()) {
                ADD_FAILURE() << error;
                return;
            }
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
