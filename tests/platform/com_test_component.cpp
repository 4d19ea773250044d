// A small in-process server for the com tests: one class, a dual interface, self-registration.
#include "com/ref_counted.h"
#include "com/registry.h"
#include "com/server.h"
#include "com_test_widget.h"

#include <atomic>
#include <string>

namespace {

com::ModuleCount gModule;

class TestWidget final : public com::RefCounted<ITestWidget> {
public:
    TestWidget() { gModule.Lock(); }

    HRESULT GetTypeInfoCount(uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, char16_t**, uint32_t, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID member, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, uint32_t*) override {
        switch (member) {
        case DISPID_TestWidget_Add: {
            if (params->cArgs != 2)
                return DISP_E_BADPARAMCOUNT;
            VARIANT a, b;
            VariantInit(&a);
            VariantInit(&b);
            if (FAILED(VariantChangeType(&a, &params->rgvarg[1], 0, VT_I4)) ||
                FAILED(VariantChangeType(&b, &params->rgvarg[0], 0, VT_I4)))
                return DISP_E_TYPEMISMATCH;
            if (result) {
                VariantClear(result);
                result->vt = VT_I4;
                result->lVal = a.lVal + b.lVal;
            }
            return S_OK;
        }
        case DISPID_TestWidget_Name:
            if (flags & DISPATCH_PROPERTYPUT) {
                VARIANT v;
                VariantInit(&v);
                if (params->cArgs != 1 || FAILED(VariantChangeType(&v, &params->rgvarg[0], 0, VT_BSTR)))
                    return DISP_E_TYPEMISMATCH;
                name_ = com::BstrToString(v.bstrVal);
                VariantClear(&v);
                return S_OK;
            }
            if (result) {
                VariantClear(result);
                result->vt = VT_BSTR;
                result->bstrVal = com::BstrFromString(name_);
            }
            return S_OK;
        case DISPID_TestWidget_Fail:
            if (excep) {
                excep->scode = E_ABORT;
                excep->bstrDescription = com::BstrFromString("The widget refused");
            }
            return DISP_E_EXCEPTION;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

    HRESULT raw_Add(int32_t* a, int32_t* b, int32_t* sum) override {
        *sum = *a + *b;
        return S_OK;
    }
    HRESULT raw_Rename(BSTR* name) override {
        const std::string old = name_;
        name_ = com::BstrToString(*name);
        com::ReplaceBstr(name, old);
        return S_OK;
    }
    HRESULT raw_Fail() override { return com::ReportError(E_ABORT, "The widget refused"); }

private:
    ~TestWidget() { gModule.Unlock(); }

    std::string name_ = "widget";
};

} // namespace

extern "C" {

HRESULT DllGetClassObject(const CLSID& clsid, const IID& riid, void** ppv) {
    return com::ServeClassObject<TestWidget>(CLSID_TestWidget, gModule, clsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return gModule.CanUnloadNow();
}

HRESULT DllRegisterServer() {
    return com::RegisterClassOfModule(CLSID_TestWidget, reinterpret_cast<const void*>(&DllRegisterServer));
}

HRESULT DllUnregisterServer() {
    return com::UnregisterClass(CLSID_TestWidget);
}
}
