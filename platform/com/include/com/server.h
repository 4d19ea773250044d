// Helpers for in-process server libraries: the class factory and the module's object count. A server
// library defines the four entry points declared below.
#pragma once

#include "com/interfaces.h"
#include "com/ref_counted.h"

#include <atomic>
#include <new>

extern "C" {
HRESULT DllGetClassObject(const CLSID& clsid, const IID& riid, void** ppv);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}

namespace com {

// Live objects and server locks of one library.
class ModuleCount {
public:
    void Lock() { n_.fetch_add(1); }
    void Unlock() { n_.fetch_sub(1); }
    HRESULT CanUnloadNow() const { return n_.load() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<long> n_{0};
};

// Makes objects of Object, which is default-constructible, starts with one reference and counts itself in
// the module.
template <class Object>
class ClassFactory final : public RefCounted<IClassFactory> {
public:
    explicit ClassFactory(ModuleCount& module) : module_(module) { module_.Lock(); }

    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Object* object = new (std::nothrow) Object();
        if (!object)
            return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT LockServer(int lock) override {
        if (lock)
            module_.Lock();
        else
            module_.Unlock();
        return S_OK;
    }

private:
    ~ClassFactory() { module_.Unlock(); }

    ModuleCount& module_;
};

// The body of a one-class server's DllGetClassObject.
template <class Object>
HRESULT ServeClassObject(const CLSID& served, ModuleCount& module, const CLSID& clsid, const IID& riid,
                         void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!(clsid == served))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) ClassFactory<Object>(module);
    if (!factory)
        return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

} // namespace com
