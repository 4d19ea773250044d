#pragma once
// The byte form of the messages between the program and its IGES translator helper: fixed fields in the
// machine's own order, texts behind their length.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace iwiges_bytes {

template <typename T>
void Put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void PutText(std::string& out, const std::string& text) {
    Put<uint64_t>(out, text.size());
    out.append(text);
}

// A fixed field taken from the front of in; false where in is shorter.
template <typename T>
bool Get(std::string_view& in, T& value) {
    if (in.size() < sizeof value) {
        return false;
    }
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return true;
}

// A text taken from the front of in; false where its length runs past in's end.
inline bool GetText(std::string_view& in, std::string& text) {
    uint64_t size = 0;
    if (!Get(in, size) || size > in.size()) {
        return false;
    }
    text.assign(in.data(), static_cast<size_t>(size));
    in.remove_prefix(static_cast<size_t>(size));
    return true;
}

} // namespace iwiges_bytes
