#include "use_asabe.h"

#include "com/message_pump.h"
#include "hidden_form.h"
#include "plc/data_table_control.h"
#include "plc/settings.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <strings.h>

namespace tavril {

namespace {

constexpr char kReadFailed[] = "Could not communicate with PLC";
constexpr char kWriteFailed[] = "Could not store defect count to PLC";
constexpr char kBusy[] = ": a transfer is already under way";

// Starts the transfer set up on the control and waits for its end, pumping the thread's messages. The wait
// is bounded: the control's own time limit and a second more. True when the control reports success.
bool RunTransfer(com::DispatchDriver& control) {
    control.Call(DISPID_REFRESH);
    const auto limit = plc::ConnectionSettings::FromEnvironment().timeout + std::chrono::seconds(1);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (control.GetProperty(plc::kDispBusy).ToBool()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        com::PumpWaitingMessages();
    }
    return control.GetProperty(plc::kDispResult).ToI2() == 0;
}

void SetUpTransfer(com::DispatchDriver& control, const std::string& host, int16_t words,
                   const char* address) {
    control.SetProperty(plc::kDispSlot, _variant_t(int16_t(0)));
    control.SetProperty(plc::kDispHost, _variant_t(host));
    control.SetProperty(plc::kDispWordCount, _variant_t(words));
    control.SetProperty(plc::kDispDataAddress, _variant_t(address));
}

VARIANT ShortByRef(int16_t* value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I2 | VT_BYREF;
    v.piVal = value;
    return v;
}

HRESULT Failure(HRESULT hr, const std::string& description) {
    return com::ReportError(hr, description);
}

template <class Body>
HRESULT Guarded(Body body) {
    com::ClearErrorInfo();
    try {
        body();
        return S_OK;
    } catch (const RuntimeError& e) {
        return Failure(HRESULT_FROM_RUNTIME_ERROR(e.number), e.what());
    } catch (const _com_error& e) {
        return Failure(e.Error(), e.Description().empty() ? e.ErrorMessage() : e.Description());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// An [in, out] argument of a dispatch call: the caller's variable when passed by reference, else a copy.
struct LongArg {
    int32_t local = 0;
    int32_t* p = &local;
    HRESULT Bind(const VARIANT& v) {
        if (v.vt == (VT_I4 | VT_BYREF)) {
            p = v.plVal;
            return p ? S_OK : E_POINTER;
        }
        _variant_t t;
        const HRESULT hr = VariantChangeType(&t, &v, 0, VT_I4);
        local = t.lVal;
        return hr;
    }
};

struct BstrArg {
    _bstr_t local;
    BSTR* p = local.InOut();
    HRESULT Bind(const VARIANT& v) {
        if (v.vt == (VT_BSTR | VT_BYREF)) {
            p = v.pbstrVal;
            return p ? S_OK : E_POINTER;
        }
        _variant_t t;
        const HRESULT hr = VariantChangeType(&t, &v, 0, VT_BSTR);
        if (SUCCEEDED(hr))
            local.Attach(t.Detach().bstrVal);
        p = local.InOut();
        return hr;
    }
};

} // namespace

UseASABE::UseASABE() {
    gModule.Lock();
}

UseASABE::~UseASABE() {
    gModule.Unlock();
}

HRESULT UseASABE::GetTypeInfoCount(uint32_t* count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT UseASABE::GetIDsOfNames(const IID&, char16_t** names, uint32_t count, LCID, DISPID* ids) {
    if (!names || !ids || count == 0)
        return E_POINTER;
    const std::string name = com::BstrToString(_bstr_t(SysAllocString(names[0]), false).GetBSTR());
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (strcasecmp(name.c_str(), "GetIdAndType") == 0)
        ids[0] = DISPID_UseASABE_GetIdAndType;
    else if (strcasecmp(name.c_str(), "Test") == 0)
        ids[0] = DISPID_UseASABE_Test;
    else if (strcasecmp(name.c_str(), "SetDefectCount") == 0)
        ids[0] = DISPID_UseASABE_SetDefectCount;
    return ids[0] == DISPID_UNKNOWN || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT UseASABE::Invoke(DISPID member, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excep, uint32_t* argErr) {
    if (!(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (!params)
        return E_POINTER;
    // Arguments arrive last first.
    auto arg = [&](uint32_t i) -> const VARIANT& { return params->rgvarg[params->cArgs - 1 - i]; };
    auto bind = [&](auto& slot, uint32_t i) {
        const HRESULT hr = slot.Bind(arg(i));
        if (FAILED(hr) && argErr)
            *argErr = params->cArgs - 1 - i;
        return hr;
    };
    HRESULT hr = S_OK;
    _variant_t value;
    switch (member) {
    case DISPID_UseASABE_GetIdAndType: {
        if (params->cArgs != 5)
            return DISP_E_BADPARAMCOUNT;
        BstrArg address, color, error;
        LongArg id, type;
        if (FAILED(hr = bind(address, 0)) || FAILED(hr = bind(id, 1)) || FAILED(hr = bind(type, 2)) ||
            FAILED(hr = bind(color, 3)) || FAILED(hr = bind(error, 4)))
            return hr;
        int32_t r = 0;
        hr = raw_GetIdAndType(address.p, id.p, type.p, color.p, error.p, &r);
        value = _variant_t(r);
        break;
    }
    case DISPID_UseASABE_Test: {
        if (params->cArgs != 2)
            return DISP_E_BADPARAMCOUNT;
        LongArg number;
        BstrArg text;
        if (FAILED(hr = bind(number, 0)) || FAILED(hr = bind(text, 1)))
            return hr;
        hr = raw_Test(number.p, text.p, value.GetAddress());
        break;
    }
    case DISPID_UseASABE_SetDefectCount: {
        if (params->cArgs != 3)
            return DISP_E_BADPARAMCOUNT;
        BstrArg address, error;
        LongArg count;
        if (FAILED(hr = bind(address, 0)) || FAILED(hr = bind(count, 1)) || FAILED(hr = bind(error, 2)))
            return hr;
        int32_t r = 0;
        hr = raw_SetDefectCount(address.p, count.p, error.p, &r);
        value = _variant_t(r);
        break;
    }
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
    if (FAILED(hr)) {
        if (excep) {
            *excep = EXCEPINFO{};
            excep->scode = hr;
            excep->bstrSource = com::BstrFromString("Tavril.UseASABE");
            excep->bstrDescription = com::BstrFromString(com::TakeErrorInfo(hr));
        }
        return DISP_E_EXCEPTION;
    }
    if (result) {
        VariantClear(result);
        *result = value.Detach();
    }
    return S_OK;
}

HRESULT UseASABE::raw_GetIdAndType(BSTR* PlcIPAddress, int32_t* VehicleID, int32_t* ModelType,
                                   BSTR* ModelColor, BSTR* errorDescription, int32_t* result) {
    if (!PlcIPAddress || !VehicleID || !ModelType || !ModelColor || !errorDescription || !result)
        return E_POINTER;
    return Guarded([&] {
        *result = 1;
        *VehicleID = 125555;
        *ModelType = 55;
        com::ReplaceBstr(errorDescription, "No Error");

        HiddenForm& form = HiddenForm::ForThisThread();
        bool ok = false;
        std::string failure = kReadFailed;
        if (form.TransferActive()) {
            // Called again from the message pump of a transfer that is still under way: the control is in
            // use, so this read fails rather than disturb it.
            failure += kBusy;
        } else {
            HiddenForm::TransferScope scope(form);
            com::DispatchDriver& control = form.Control();
            SetUpTransfer(control, com::BstrToString(*PlcIPAddress), kVehicleWords, "N103:00");
            ok = RunTransfer(control);
            if (ok) {
                WordStore fresh{};
                for (int16_t k = 1; k <= kVehicleWords; ++k) {
                    int16_t index = k;
                    fresh[size_t(k)] = control.Call(plc::kDispWord, {ShortByRef(&index)}).ToI2();
                }
                words_ = fresh;
            }
        }
        // A failed read reports no vehicle: the values of an empty store, never those of the last vehicle.
        const WordStore none{};
        const WordStore& source = ok ? words_ : none;
        if (!ok) {
            com::ReplaceBstr(errorDescription, failure);
            *result = 0;
        }
        *VehicleID = DecodeVehicleID(source);
        *ModelType = source[1];
        com::ReplaceBstr(ModelColor, DecodeModelColor(source));
    });
}

HRESULT UseASABE::raw_Test(int32_t* anyNumber, BSTR* anyString, VARIANT* result) {
    if (!anyNumber || !anyString || !result)
        return E_POINTER;
    return Guarded([&] {
        *anyNumber = kMarkerWord;
        com::ReplaceBstr(anyString, "Hello");
        VariantClear(result);
    });
}

HRESULT UseASABE::raw_SetDefectCount(BSTR* PlcIPAddress, int32_t* lCount, BSTR* errorDescription,
                                     int32_t* result) {
    if (!PlcIPAddress || !lCount || !errorDescription || !result)
        return E_POINTER;
    return Guarded([&] {
        *result = 1;
        HiddenForm& form = HiddenForm::ForThisThread();
        if (form.TransferActive()) {
            com::ReplaceBstr(errorDescription, std::string(kWriteFailed) + kBusy);
            *result = 0;
            return;
        }
        // A count beyond the range of a PLC word is written as the nearest value the word can hold.
        const int16_t count = int16_t(std::clamp<int32_t>(*lCount, INT16_MIN, INT16_MAX));
        const std::string host = com::BstrToString(*PlcIPAddress);
        bool ok = true;
        HiddenForm::TransferScope scope(form);
        com::DispatchDriver& control = form.Control();
        for (const char* address : {"N103:24", "N103:28"}) {
            SetUpTransfer(control, host, 2, address);
            control.Call(plc::kDispSetWord, {_variant_t(int16_t(0)), _variant_t(count)});
            control.Call(plc::kDispSetWord, {_variant_t(int16_t(1)), _variant_t(kMarkerWord)});
            // Both places are written; a failure of either is reported.
            ok = RunTransfer(control) && ok;
        }
        if (!ok) {
            com::ReplaceBstr(errorDescription, kWriteFailed);
            *result = 0;
        }
    });
}

} // namespace tavril
