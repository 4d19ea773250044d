// BSTR: length-prefixed UTF-16 text. The 32-bit byte count lies just before the characters, which end in a
// NUL unit. Text crosses component boundaries as BSTRs allocated by the writing side.
#pragma once

#include "com/types.h"

#include <string>
#include <string_view>

using BSTR = char16_t*;

BSTR SysAllocString(const char16_t* text);
BSTR SysAllocStringLen(const char16_t* text, uint32_t length); // text may be null: zero-filled characters
void SysFreeString(BSTR s);
uint32_t SysStringLen(BSTR s);
uint32_t SysStringByteLen(BSTR s);

namespace com {

// Conversions for callers holding byte strings: one 16-bit unit per byte (0..255), so every byte string
// round-trips unchanged. Units above 255 become '?' on the way back.
BSTR BstrFromString(std::string_view bytes);
std::string BstrToString(BSTR s);

// Frees *target and stores a new BSTR holding bytes: how a method writes a text [in, out] parameter.
void ReplaceBstr(BSTR* target, std::string_view bytes);

} // namespace com

// Owning BSTR holder.
class _bstr_t {
public:
    _bstr_t() = default;
    _bstr_t(const char* bytes) : s_(com::BstrFromString(bytes ? bytes : "")) {}
    _bstr_t(std::string_view bytes) : s_(com::BstrFromString(bytes)) {}
    _bstr_t(const std::string& bytes) : s_(com::BstrFromString(bytes)) {}
    _bstr_t(BSTR s, bool copy) : s_(copy ? SysAllocStringLen(s, SysStringLen(s)) : s) {}
    _bstr_t(const _bstr_t& o) : s_(o.s_ ? SysAllocStringLen(o.s_, SysStringLen(o.s_)) : nullptr) {}
    _bstr_t(_bstr_t&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    _bstr_t& operator=(_bstr_t o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~_bstr_t() { SysFreeString(s_); }

    BSTR GetBSTR() const { return s_; }
    // Frees the held string and returns the slot for an [out] or [in, out] parameter.
    BSTR* GetAddress() {
        SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }
    // The slot itself, keeping the held string: for [in, out] parameters that read it first.
    BSTR* InOut() { return &s_; }
    void Attach(BSTR s) {
        SysFreeString(s_);
        s_ = s;
    }
    BSTR Detach() {
        BSTR s = s_;
        s_ = nullptr;
        return s;
    }
    uint32_t length() const { return SysStringLen(s_); }
    std::string str() const { return com::BstrToString(s_); }
    std::u16string u16() const { return s_ ? std::u16string(s_, SysStringLen(s_)) : std::u16string(); }

private:
    BSTR s_ = nullptr;
};
