// Creating a component by class id through the registry file, calling it, and the failure paths.
#include "com/create.h"
#include "com/dispatch.h"
#include "com/ptr.h"
#include "com/registry.h"
#include "com_test_widget.h"

#include <gtest/gtest.h>

#include "support/BuildPaths.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int RunRegsvr(const std::vector<std::string>& args) {
    std::vector<std::string> all{test_support::TargetFile("regsvr")};
    all.insert(all.end(), args.begin(), args.end());
    return test_support::RunProgram(all);
}

class ComCreate : public ::testing::Test {
protected:
    void SetUp() override {
        registry_ = dir_ / "classes.ini";
        setenv("VARNOLUX_COM_REGISTRY", registry_.c_str(), 1);
    }
    void TearDown() override { unsetenv("VARNOLUX_COM_REGISTRY"); }

    test_support::TempDir tmp_{"com-test"};
    const fs::path& dir_ = tmp_.Path();
    fs::path registry_;
};

TEST_F(ComCreate, RegisteredComponentIsCreatedAndCalled) {
    ASSERT_EQ(RunRegsvr({test_support::TargetFile("com_test_component")}), 0);
    EXPECT_EQ(com::LookupClass(CLSID_TestWidget),
              fs::canonical(test_support::TargetFile("com_test_component")).string());

    _com_ptr_t<ITestWidget> widget;
    ASSERT_EQ(widget.CreateInstance(CLSID_TestWidget), S_OK);
    EXPECT_EQ(OleRun(widget.GetInterfacePtr()), S_OK);
    EXPECT_EQ(widget->Add(40, 2), 42);

    // A text [in, out] parameter: the component frees the caller's string and stores its own.
    _bstr_t name("new name");
    ASSERT_EQ(widget->raw_Rename(name.InOut()), S_OK);
    EXPECT_EQ(name.str(), "widget");

    // The same object through its dispatch interface.
    auto dispatch = _com_ptr_t<IDispatch>::QueryFrom(widget.GetInterfacePtr());
    com::DispatchDriver driver(dispatch.GetInterfacePtr());
    EXPECT_EQ(driver.Call(DISPID_TestWidget_Add, {_variant_t(int16_t(7)), _variant_t("5")}).ToI4(), 12);
    EXPECT_EQ(driver.GetProperty(DISPID_TestWidget_Name).ToString(), "new name");
    driver.SetProperty(DISPID_TestWidget_Name, _variant_t("renamed"));
    EXPECT_EQ(driver.GetProperty(DISPID_TestWidget_Name).ToString(), "renamed");
}

TEST_F(ComCreate, FailingCallsRaiseComErrorWithDescription) {
    ASSERT_EQ(RunRegsvr({test_support::TargetFile("com_test_component")}), 0);
    _com_ptr_t<ITestWidget> widget;
    ASSERT_EQ(widget.CreateInstance(CLSID_TestWidget), S_OK);
    try {
        widget->Fail();
        FAIL() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_ABORT);
        EXPECT_EQ(e.Description(), "The widget refused");
    }
    com::DispatchDriver driver(static_cast<IDispatch*>(widget.GetInterfacePtr()));
    try {
        driver.Call(DISPID_TestWidget_Fail);
        FAIL() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_ABORT);
        EXPECT_EQ(e.Description(), "The widget refused");
    }
    try {
        driver.Call(99);
        FAIL() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), DISP_E_MEMBERNOTFOUND);
    }
    _com_ptr_t<ITestWidget> empty;
    EXPECT_THROW(empty->Add(1, 2), _com_error);
}

TEST_F(ComCreate, MissingLibraryNamesTheFileAndNextCallTriesAgain) {
    const fs::path copy = dir_ / "libwidget.so";
    fs::copy_file(test_support::TargetFile("com_test_component"), copy);
    ASSERT_EQ(RunRegsvr({copy.string()}), 0);
    const fs::path away = dir_ / "moved-away.so";
    fs::rename(copy, away);

    _com_ptr_t<ITestWidget> widget;
    const HRESULT hr = widget.CreateInstance(CLSID_TestWidget);
    EXPECT_EQ(hr, CO_E_DLLNOTFOUND);
    EXPECT_FALSE(widget);
    const std::string why = com::TakeErrorInfo(hr);
    EXPECT_NE(why.find(fs::canonical(dir_).string() + "/libwidget.so"), std::string::npos) << why;

    fs::rename(away, copy);
    ASSERT_EQ(widget.CreateInstance(CLSID_TestWidget), S_OK);
    EXPECT_EQ(widget->Add(1, 1), 2);
}

TEST_F(ComCreate, UnregisteredClassFailsNamingTheRegistryFile) {
    ASSERT_EQ(RunRegsvr({test_support::TargetFile("com_test_component")}), 0);
    ASSERT_EQ(RunRegsvr({"-u", test_support::TargetFile("com_test_component")}), 0);
    _com_ptr_t<ITestWidget> widget;
    const HRESULT hr = widget.CreateInstance(CLSID_TestWidget);
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    EXPECT_NE(com::TakeErrorInfo(hr).find(registry_.string()), std::string::npos);

    // A library that is not a component at all.
    ASSERT_EQ(com::RegisterClass(CLSID_TestWidget, "/nonexistent/libnothing.so"), S_OK);
    EXPECT_EQ(widget.CreateInstance(CLSID_TestWidget), CO_E_DLLNOTFOUND);
    EXPECT_NE(com::TakeErrorInfo(CO_E_DLLNOTFOUND).find("/nonexistent/libnothing.so"), std::string::npos);
    EXPECT_NE(RunRegsvr({"/nonexistent/libnothing.so"}), 0);
}

TEST_F(ComCreate, RegistryFileKeepsOtherEntriesAndLines) {
    {
        std::ofstream out(registry_);
        out << "; kept comment\n[Other]\nkey=value\n[CLSID]\n"
            << "{3f2a9c10-5b7d-4e21-9a0c-6d1e2f3a4b5c}=/old/path.so\n";
    }
    const CLSID other = com::MakeGuid("{00000000-1111-2222-3333-444444444444}");
    ASSERT_EQ(com::RegisterClass(other, "/lib/other.so"), S_OK);
    ASSERT_EQ(com::RegisterClass(CLSID_TestWidget, "/lib/widget.so"), S_OK); // replaces the lower-case key
    EXPECT_EQ(com::LookupClass(CLSID_TestWidget), "/lib/widget.so");
    ASSERT_EQ(com::UnregisterClass(CLSID_TestWidget), S_OK);
    EXPECT_EQ(com::LookupClass(CLSID_TestWidget), std::nullopt);
    EXPECT_EQ(com::LookupClass(other), "/lib/other.so");
    EXPECT_EQ(com::UnregisterClass(CLSID_TestWidget), S_OK);

    std::ifstream in(registry_);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("; kept comment\n[Other]\nkey=value\n[CLSID]\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("widget"), std::string::npos) << text;
}

TEST(ComRegistryPath, FollowsEnvironment) {
    setenv("VARNOLUX_COM_REGISTRY", "/x/reg.ini", 1);
    EXPECT_EQ(com::RegistryPath(), "/x/reg.ini");
    unsetenv("VARNOLUX_COM_REGISTRY");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(com::RegistryPath(), "/cfg/Varnolux/com-classes.ini");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/op", 1);
    EXPECT_EQ(com::RegistryPath(), "/home/op/.config/Varnolux/com-classes.ini");
}

} // namespace
