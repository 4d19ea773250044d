// The server library's entry points.
#include "com/registry.h"
#include "use_asabe.h"

namespace tavril {
com::ModuleCount gModule;
}

extern "C" {

HRESULT DllGetClassObject(const CLSID& clsid, const IID& riid, void** ppv) {
    return com::ServeClassObject<tavril::UseASABE>(CLSID_UseASABE, tavril::gModule, clsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return tavril::gModule.CanUnloadNow();
}

HRESULT DllRegisterServer() {
    return com::RegisterClassOfModule(CLSID_UseASABE, reinterpret_cast<const void*>(&DllRegisterServer));
}

HRESULT DllUnregisterServer() {
    return com::UnregisterClass(CLSID_UseASABE);
}
}
