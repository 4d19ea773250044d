// The PLC bridge component's class and its dual interface, for callers that create it by class id.
#pragma once

#include "com/bstr.h"
#include "com/error.h"
#include "com/interfaces.h"
#include "com/ptr.h"
#include "com/variant.h"

constexpr CLSID CLSID_UseASABE = com::MakeGuid("{6EAB14EE-50F3-43B3-9EC4-5682A01C70A4}");
constexpr GUID LIBID_Tavril = com::MakeGuid("{DD61B264-2E37-4E02-BBB6-F3F262EED665}");

constexpr DISPID DISPID_UseASABE_GetIdAndType = 0x60030004;
constexpr DISPID DISPID_UseASABE_Test = 0x60030005;
constexpr DISPID DISPID_UseASABE_SetDefectCount = 0x60030008;

struct _UseASABE : IDispatch {
    static constexpr IID iid = com::MakeGuid("{5746C969-60FD-42B1-98ED-5078F168FBD8}");

    // Every parameter is [in, out]; the last one is the result. Text parameters are replaced: the old
    // string is freed and the new one belongs to the caller.
    virtual HRESULT raw_GetIdAndType(BSTR* PlcIPAddress, int32_t* VehicleID, int32_t* ModelType,
                                     BSTR* ModelColor, BSTR* errorDescription, int32_t* result) = 0;
    virtual HRESULT raw_Test(int32_t* anyNumber, BSTR* anyString, VARIANT* result) = 0;
    virtual HRESULT raw_SetDefectCount(BSTR* PlcIPAddress, int32_t* lCount, BSTR* errorDescription,
                                       int32_t* result) = 0;

    // Wrappers: a failing HRESULT raises _com_error with the component's description.
    int32_t GetIdAndType(BSTR* PlcIPAddress, int32_t* VehicleID, int32_t* ModelType, BSTR* ModelColor,
                         BSTR* errorDescription) {
        int32_t result = 0;
        const HRESULT hr =
            raw_GetIdAndType(PlcIPAddress, VehicleID, ModelType, ModelColor, errorDescription, &result);
        if (FAILED(hr))
            _com_issue_errorex(hr, this, iid);
        return result;
    }
    _variant_t Test(int32_t* anyNumber, BSTR* anyString) {
        _variant_t result;
        const HRESULT hr = raw_Test(anyNumber, anyString, result.GetAddress());
        if (FAILED(hr))
            _com_issue_errorex(hr, this, iid);
        return result;
    }
    int32_t SetDefectCount(BSTR* PlcIPAddress, int32_t* lCount, BSTR* errorDescription) {
        int32_t result = 0;
        const HRESULT hr = raw_SetDefectCount(PlcIPAddress, lCount, errorDescription, &result);
        if (FAILED(hr))
            _com_issue_errorex(hr, this, iid);
        return result;
    }

protected:
    ~_UseASABE() = default;
};

using _UseASABEPtr = _com_ptr_t<_UseASABE>;
