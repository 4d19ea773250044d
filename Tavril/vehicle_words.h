// The vehicle's data words and their decoding into CID, body style and paint code.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tavril {

constexpr int kVehicleWords = 30;

// A run-time error of a method: its error number and description.
struct RuntimeError : std::runtime_error {
    RuntimeError(int errorNumber, const std::string& what) : std::runtime_error(what), number(errorNumber) {}
    int number;
};

// Words 1..30 as read, sign-extended; index 0 unused.
using WordStore = std::array<int32_t, kVehicleWords + 1>;

// The leading decimal number of text (blanks, tabs and line feeds skipped), rounded half to even; 0 when
// the text starts with no number. Overflow of 32 bits raises RuntimeError 6.
int32_t LeadingNumber(const std::string& text);

// The two character codes of a word, high byte first; a word of -256 or less raises RuntimeError 5.
std::string WordCharacters(int32_t word);

// The CID from words 11..14 read as eight characters.
int32_t DecodeVehicleID(const WordStore& words);
// The two characters of word 6.
std::string DecodeModelColor(const WordStore& words);

} // namespace tavril
