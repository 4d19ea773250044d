#include "com/bstr.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t* Header(BSTR s) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(s) - kPrefix);
}
} // namespace

BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
    if (length > (UINT32_MAX - kPrefix - sizeof(char16_t)) / sizeof(char16_t))
        return nullptr;
    const size_t bytes = size_t(length) * sizeof(char16_t);
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    const uint32_t count = uint32_t(bytes);
    std::memcpy(block, &count, kPrefix);
    BSTR s = reinterpret_cast<BSTR>(block + kPrefix);
    if (text)
        std::memcpy(s, text, bytes);
    else
        std::memset(s, 0, bytes);
    s[length] = u'\0';
    return s;
}

BSTR SysAllocString(const char16_t* text) {
    if (!text)
        return nullptr;
    uint32_t n = 0;
    while (text[n])
        ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR s) {
    if (s)
        std::free(Header(s));
}

uint32_t SysStringByteLen(BSTR s) {
    return s ? *Header(s) : 0;
}

uint32_t SysStringLen(BSTR s) {
    return SysStringByteLen(s) / sizeof(char16_t);
}

namespace com {

BSTR BstrFromString(std::string_view bytes) {
    BSTR s = SysAllocStringLen(nullptr, uint32_t(bytes.size()));
    if (!s)
        return nullptr;
    for (size_t i = 0; i < bytes.size(); ++i)
        s[i] = char16_t(static_cast<unsigned char>(bytes[i]));
    return s;
}

std::string BstrToString(BSTR s) {
    const uint32_t n = SysStringLen(s);
    std::string out(n, '\0');
    for (uint32_t i = 0; i < n; ++i)
        out[i] = s[i] <= 0xFF ? char(static_cast<unsigned char>(s[i])) : '?';
    return out;
}

void ReplaceBstr(BSTR* target, std::string_view bytes) {
    BSTR fresh = BstrFromString(bytes);
    SysFreeString(*target);
    *target = fresh;
}

} // namespace com
