// Interface of the small component library the com tests create by class id.
#pragma once

#include "com/error.h"
#include "com/interfaces.h"

constexpr CLSID CLSID_TestWidget = com::MakeGuid("{3F2A9C10-5B7D-4E21-9A0C-6D1E2F3A4B5C}");

constexpr DISPID DISPID_TestWidget_Add = 1;
constexpr DISPID DISPID_TestWidget_Name = 2;
constexpr DISPID DISPID_TestWidget_Fail = 3;

struct ITestWidget : IDispatch {
    static constexpr IID iid = com::MakeGuid("{A1B2C3D4-0001-4F00-8000-00AA00BB00CC}");
    virtual HRESULT raw_Add(int32_t* a, int32_t* b, int32_t* sum) = 0;
    virtual HRESULT raw_Rename(BSTR* name) = 0; // returns the old name in *name, keeps the new one
    virtual HRESULT raw_Fail() = 0;             // fails with error information

    // Wrappers in the manner of generated ones: a failing HRESULT raises _com_error.
    int32_t Add(int32_t a, int32_t b) {
        int32_t sum = 0;
        if (const HRESULT hr = raw_Add(&a, &b, &sum); FAILED(hr))
            _com_issue_errorex(hr, this, iid);
        return sum;
    }
    void Fail() {
        if (const HRESULT hr = raw_Fail(); FAILED(hr))
            _com_issue_errorex(hr, this, iid);
    }

protected:
    ~ITestWidget() = default;
};
