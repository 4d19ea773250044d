#pragma once
// Fixed-width scalar names used by the framework layer and by file formats.
// LONG is 32 bits here as in every stored format; never use the host's `long` in a record.

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using BOOL = int;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
