// _com_ptr_t: an interface pointer that holds one reference. Creation and QueryInterface failures raise
// _com_error from the throwing members; CreateInstance returns the HRESULT.
#pragma once

#include "com/create.h"
#include "com/error.h"
#include "com/interfaces.h"

#include <utility>

template <class I>
class _com_ptr_t {
public:
    _com_ptr_t() = default;
    _com_ptr_t(std::nullptr_t) {}
    // Takes a new reference to p.
    explicit _com_ptr_t(I* p, bool addRef = true) : p_(p) {
        if (p_ && addRef)
            p_->AddRef();
    }
    _com_ptr_t(const _com_ptr_t& o) : _com_ptr_t(o.p_) {}
    _com_ptr_t(_com_ptr_t&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    _com_ptr_t& operator=(_com_ptr_t o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~_com_ptr_t() { Release(); }

    // Creates an object of clsid and asks it for I; returns the HRESULT (the error information of a failure
    // stays with the thread for the caller to take).
    HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer = nullptr, uint32_t context = CLSCTX_ALL) {
        Release();
        return CoCreateInstance(clsid, outer, context, I::iid, reinterpret_cast<void**>(&p_));
    }

    // Asks p for I; raises _com_error when it does not answer to it.
    template <class Other>
    static _com_ptr_t QueryFrom(Other* p) {
        if (!p)
            _com_issue_error(E_POINTER);
        _com_ptr_t out;
        const HRESULT hr = p->QueryInterface(I::iid, reinterpret_cast<void**>(&out.p_));
        if (FAILED(hr))
            _com_issue_errorex(hr, p, I::iid);
        return out;
    }

    void Release() {
        if (p_)
            std::exchange(p_, nullptr)->Release();
    }
    void Attach(I* p) {
        Release();
        p_ = p;
    }
    I* Detach() { return std::exchange(p_, nullptr); }
    I* GetInterfacePtr() const { return p_; }
    I** GetAddress() {
        Release();
        return &p_;
    }

    I* operator->() const {
        if (!p_)
            _com_issue_error(E_POINTER);
        return p_;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    I* p_ = nullptr;
};
