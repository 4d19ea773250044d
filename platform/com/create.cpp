#include "com/create.h"

#include "com/error.h"
#include "com/registry.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex gLibrariesMutex;
std::map<std::string, void*> gLibraries; // loaded server libraries by path; never unloaded

// The library's DllGetClassObject, loading the library when needed. Failures are not cached.
HRESULT ClassObjectEntry(const std::string& path, DllGetClassObjectFn* entry) {
    std::lock_guard lock(gLibrariesMutex);
    void* handle = nullptr;
    if (auto it = gLibraries.find(path); it != gLibraries.end()) {
        handle = it->second;
    } else {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            return com::ReportError(CO_E_DLLNOTFOUND, "Cannot load component library " + path +
                                                          (why ? std::string(": ") + why : std::string()));
        }
        gLibraries.emplace(path, handle);
    }
    *entry = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (!*entry)
        return com::ReportError(CO_E_ERRORINDLL, "Component library " + path + " has no DllGetClassObject");
    return S_OK;
}

} // namespace

HRESULT CoGetClassObject(const CLSID& clsid, uint32_t context, void*, const IID& riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    com::ClearErrorInfo();
    if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)))
        return com::ReportError(REGDB_E_CLASSNOTREG,
                                "Class " + com::GuidToString(clsid) + " is served in-process only");
    const auto path = com::LookupClass(clsid);
    if (!path)
        return com::ReportError(REGDB_E_CLASSNOTREG, "Class " + com::GuidToString(clsid) +
                                                         " is not registered in " + com::RegistryPath());
    DllGetClassObjectFn entry = nullptr;
    HRESULT hr = ClassObjectEntry(*path, &entry);
    if (FAILED(hr))
        return hr;
    hr = entry(clsid, riid, ppv);
    if (FAILED(hr)) {
        std::string why = com::TakeErrorInfo(hr);
        if (why.empty())
            why = "Component library " + *path + " does not serve class " + com::GuidToString(clsid);
        com::ReportError(hr, why);
    }
    return hr;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    IClassFactory* factory = nullptr;
    HRESULT hr =
        CoGetClassObject(clsid, context, nullptr, IClassFactory::iid, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(nullptr, riid, ppv);
    factory->Release();
    return hr;
}

HRESULT OleRun(IUnknown* object) {
    return object ? S_OK : E_INVALIDARG;
}
