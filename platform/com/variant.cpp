#include "com/variant.h"

#include "com/error.h"
#include "com/interfaces.h"
#include "numtext/CLocale.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

void VariantInit(VARIANT* v) {
    std::memset(static_cast<void*>(v), 0, sizeof(VARIANT));
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v)
        return E_POINTER;
    if (!(v->vt & VT_BYREF)) {
        switch (v->vt) {
        case VT_BSTR:
            SysFreeString(v->bstrVal);
            break;
        case VT_UNKNOWN:
            if (v->punkVal)
                v->punkVal->Release();
            break;
        case VT_DISPATCH:
            if (v->pdispVal)
                v->pdispVal->Release();
            break;
        default:
            break;
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src)
        return E_POINTER;
    if (dest == src)
        return S_OK;
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal) {
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    } else if (src->vt == VT_UNKNOWN && src->punkVal) {
        src->punkVal->AddRef();
    } else if (src->vt == VT_DISPATCH && src->pdispVal) {
        src->pdispVal->AddRef();
    }
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

namespace {

// src with a by-reference value read through; a BSTR in the result is borrowed, not owned.
HRESULT Dereference(const VARIANT& src, VARIANT* out) {
    VariantInit(out);
    if (!(src.vt & VT_BYREF)) {
        *out = src;
        return S_OK;
    }
    if (!src.byref)
        return E_POINTER;
    const VARTYPE base = src.vt & ~VT_BYREF;
    out->vt = base;
    switch (base) {
    case VT_UI1:
        out->bVal = *src.pbVal;
        break;
    case VT_I2:
        out->iVal = *src.piVal;
        break;
    case VT_I4:
        out->lVal = *src.plVal;
        break;
    case VT_R8:
        out->dblVal = *src.pdblVal;
        break;
    case VT_BOOL:
        out->boolVal = *src.pboolVal;
        break;
    case VT_BSTR:
        out->bstrVal = *src.pbstrVal;
        break;
    case VT_VARIANT:
        return Dereference(*src.pvarVal, out);
    default:
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

bool ParseNumber(BSTR s, double* value) {
    const std::string text = com::BstrToString(s);
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    if (strcasecmp(begin, "true") == 0) {
        *value = -1;
        return true;
    }
    if (strcasecmp(begin, "false") == 0) {
        *value = 0;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const double v = numtext::Strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(v))
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    *value = v;
    return true;
}

HRESULT ToInteger(double v, double lo, double hi, int64_t* out) {
    const double r = std::nearbyint(v); // default rounding: half to even
    if (!(r >= lo && r <= hi))
        return DISP_E_OVERFLOW;
    *out = int64_t(r);
    return S_OK;
}

std::string NumberText(const VARIANT& v) {
    char buf[40];
    numtext::CLocaleScope cLocale;
    switch (v.vt) {
    case VT_UI1:
        std::snprintf(buf, sizeof buf, "%d", v.bVal);
        break;
    case VT_I2:
        std::snprintf(buf, sizeof buf, "%d", v.iVal);
        break;
    case VT_I4:
        std::snprintf(buf, sizeof buf, "%d", int(v.lVal));
        break;
    case VT_BOOL:
        std::snprintf(buf, sizeof buf, "%d", v.boolVal ? -1 : 0);
        break;
    default:
        std::snprintf(buf, sizeof buf, "%.15g", v.dblVal);
        break;
    }
    return buf;
}

} // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t, VARTYPE vt) {
    if (!dest || !src)
        return E_POINTER;
    VARIANT value;
    HRESULT hr = Dereference(*src, &value);
    if (FAILED(hr))
        return hr;

    VARIANT out;
    VariantInit(&out);
    out.vt = vt;
    if (value.vt == vt || vt == VT_VARIANT) {
        VariantInit(&out);
        hr = VariantCopy(&out, &value);
        if (FAILED(hr))
            return hr;
    } else {
        double number = 0;
        switch (value.vt) {
        case VT_EMPTY:
            break;
        case VT_UI1:
            number = value.bVal;
            break;
        case VT_I2:
            number = value.iVal;
            break;
        case VT_I4:
            number = value.lVal;
            break;
        case VT_R8:
            number = value.dblVal;
            break;
        case VT_BOOL:
            number = value.boolVal ? -1 : 0;
            break;
        case VT_BSTR:
            if (vt != VT_EMPTY && !ParseNumber(value.bstrVal, &number))
                return DISP_E_TYPEMISMATCH;
            break;
        default:
            return DISP_E_TYPEMISMATCH;
        }
        int64_t n = 0;
        switch (vt) {
        case VT_EMPTY:
            break;
        case VT_UI1:
            hr = ToInteger(number, 0, 255, &n);
            out.bVal = uint8_t(n);
            break;
        case VT_I2:
            hr = ToInteger(number, -32768, 32767, &n);
            out.iVal = int16_t(n);
            break;
        case VT_I4:
            hr = ToInteger(number, -2147483648.0, 2147483647.0, &n);
            out.lVal = int32_t(n);
            break;
        case VT_R8:
            out.dblVal = number;
            break;
        case VT_BOOL:
            out.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_BSTR:
            out.bstrVal = com::BstrFromString(value.vt == VT_EMPTY ? std::string() : NumberText(value));
            if (!out.bstrVal)
                return E_OUTOFMEMORY;
            break;
        default:
            return DISP_E_TYPEMISMATCH;
        }
        if (FAILED(hr))
            return hr;
    }
    VariantClear(dest);
    *dest = out;
    return S_OK;
}

_variant_t::_variant_t(const VARIANT& v) {
    VariantInit(this);
    const HRESULT hr = VariantCopy(this, &v);
    if (FAILED(hr))
        _com_issue_error(hr);
}

_variant_t& _variant_t::operator=(const _variant_t& v) {
    if (this != &v) {
        const HRESULT hr = VariantCopy(this, &v);
        if (FAILED(hr))
            _com_issue_error(hr);
    }
    return *this;
}

_variant_t& _variant_t::operator=(_variant_t&& v) noexcept {
    if (this != &v) {
        VariantClear(this);
        static_cast<VARIANT&>(*this) = v;
        VariantInit(&v);
    }
    return *this;
}

void _variant_t::Attach(VARIANT& v) {
    VariantClear(this);
    static_cast<VARIANT&>(*this) = v;
    VariantInit(&v);
}

VARIANT _variant_t::Detach() {
    VARIANT v = *this;
    VariantInit(this);
    return v;
}

namespace {
_variant_t Converted(const VARIANT& v, VARTYPE vt) {
    _variant_t out;
    const HRESULT hr = VariantChangeType(&out, &v, 0, vt);
    if (FAILED(hr))
        _com_issue_error(hr);
    return out;
}
} // namespace

int16_t _variant_t::ToI2() const {
    return Converted(*this, VT_I2).iVal;
}
int32_t _variant_t::ToI4() const {
    return Converted(*this, VT_I4).lVal;
}
double _variant_t::ToR8() const {
    return Converted(*this, VT_R8).dblVal;
}
bool _variant_t::ToBool() const {
    return Converted(*this, VT_BOOL).boolVal != VARIANT_FALSE;
}
std::string _variant_t::ToString() const {
    return com::BstrToString(Converted(*this, VT_BSTR).bstrVal);
}
