#include "com/dispatch.h"

#include "com/error.h"

#include <algorithm>
#include <vector>

namespace com {

DispatchDriver::DispatchDriver(IDispatch* target) : target_(target) {
    if (target_)
        target_->AddRef();
}

DispatchDriver::~DispatchDriver() {
    if (target_)
        target_->Release();
}

void DispatchDriver::SetProperty(DISPID id, const VARIANT& value) {
    Invoke(id, DISPATCH_PROPERTYPUT, &value, 1, true);
}

_variant_t DispatchDriver::GetProperty(DISPID id) {
    return Invoke(id, DISPATCH_PROPERTYGET, nullptr, 0, false);
}

_variant_t DispatchDriver::Call(DISPID id, std::initializer_list<VARIANT> args) {
    return Invoke(id, DISPATCH_METHOD, args.begin(), uint32_t(args.size()), false);
}

_variant_t DispatchDriver::Invoke(DISPID id, uint16_t flags, const VARIANT* args, uint32_t count, bool put) {
    if (!target_)
        _com_issue_error(E_POINTER);
    std::vector<VARIANT> reversed(args, args + count); // borrowed values: the callee does not free them
    std::reverse(reversed.begin(), reversed.end());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = count;
    if (put) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    _variant_t result;
    EXCEPINFO excep;
    uint32_t argErr = 0;
    ClearErrorInfo();
    const HRESULT hr = target_->Invoke(id, GUID_NULL, 0, flags, &params, put ? nullptr : result.GetAddress(),
                                       &excep, &argErr);
    if (SUCCEEDED(hr))
        return result;
    if (hr == DISP_E_EXCEPTION) {
        const HRESULT code = excep.scode ? excep.scode : E_FAIL;
        std::string description = BstrToString(excep.bstrDescription);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        throw _com_error(code, std::move(description));
    }
    _com_issue_error(hr);
}

} // namespace com
