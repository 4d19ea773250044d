// VARIANT: the tagged value of the dispatch interface, with the types the components use.
#pragma once

#include "com/bstr.h"
#include "com/types.h"

#include <string>

struct IUnknown;
struct IDispatch;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_BYREF = 0x4000,
};

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    uint16_t reserved1 = 0, reserved2 = 0, reserved3 = 0;
    union {
        uint8_t bVal;
        int16_t iVal;
        int32_t lVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        uint8_t* pbVal;
        int16_t* piVal;
        int32_t* plVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what v owns (BSTR, interface reference) and leaves it empty. Never frees through VT_BYREF.
HRESULT VariantClear(VARIANT* v);
// Deep copy: a copied BSTR is duplicated, an interface gets a reference.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Converts src (by-reference values are read through) to type vt among EMPTY, I2, I4, R8, BOOL, UI1, BSTR.
// Integer conversions of doubles round half to even; values out of range give DISP_E_OVERFLOW.
// dest may equal src.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);

// Owning VARIANT holder.
class _variant_t : public VARIANT {
public:
    _variant_t() { VariantInit(this); }
    _variant_t(int16_t v) { Set(VT_I2).iVal = v; }
    _variant_t(int32_t v) { Set(VT_I4).lVal = v; }
    _variant_t(double v) { Set(VT_R8).dblVal = v; }
    _variant_t(bool v) { Set(VT_BOOL).boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
    _variant_t(const char* bytes) { Set(VT_BSTR).bstrVal = com::BstrFromString(bytes ? bytes : ""); }
    _variant_t(const std::string& bytes) { Set(VT_BSTR).bstrVal = com::BstrFromString(bytes); }
    _variant_t(const VARIANT& v);
    _variant_t(const _variant_t& v) : _variant_t(static_cast<const VARIANT&>(v)) {}
    _variant_t(_variant_t&& v) noexcept : VARIANT(v) { VariantInit(&v); }
    _variant_t& operator=(const _variant_t& v);
    _variant_t& operator=(_variant_t&& v) noexcept;
    ~_variant_t() { VariantClear(this); }

    void Clear() { VariantClear(this); }
    // Takes over v; v is left empty.
    void Attach(VARIANT& v);
    // Hands the value over; this is left empty.
    VARIANT Detach();
    // Clears and returns the slot for an [out] parameter.
    VARIANT* GetAddress() {
        VariantClear(this);
        return this;
    }
    // Conversions raise _com_error when the value does not convert.
    int16_t ToI2() const;
    int32_t ToI4() const;
    double ToR8() const;
    bool ToBool() const;
    std::string ToString() const;

private:
    VARIANT& Set(VARTYPE t) {
        VariantInit(this);
        vt = t;
        return *this;
    }
};
