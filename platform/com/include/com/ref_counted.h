// Reference counting and QueryInterface for an object that implements one interface.
#pragma once

#include "com/interfaces.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace com {

// QueryInterface answers the interface, IUnknown and, for a dual interface, IDispatch. An object starts
// with one reference, held by whoever made it, and deletes itself when the last one is released.
template <class Interface>
class RefCounted : public Interface {
public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (Implements(riid)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const uint32_t n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    static bool Implements(const IID& riid) {
        if (riid == IUnknown::iid || riid == Interface::iid)
            return true;
        if constexpr (std::is_base_of_v<IDispatch, Interface>)
            return riid == IDispatch::iid;
        return false;
    }

    std::atomic<uint32_t> refs_{1};
};

} // namespace com
