#pragma once
// The byte form of the messages between the program and its IGES translator helper: fixed fields in the
// machine's own order, texts behind their length.

#include <cstdint>
#include <string>

namespace iwiges_bytes {

template <typename T>
void Put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void PutText(std::string& out, const std::string& text) {
    Put<uint64_t>(out, text.size());
    out.append(text);
}

} // namespace iwiges_bytes
