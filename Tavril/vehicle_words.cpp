#include "vehicle_words.h"

#include "numtext/CLocale.h"

#include <cmath>
#include <cstdlib>

namespace tavril {

namespace {
bool IsSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

int32_t LeadingNumber(const std::string& text) {
    std::string number;
    bool digits = false, point = false;
    size_t i = 0;
    auto next = [&]() -> char {
        while (i < text.size() && IsSkipped(text[i]))
            ++i;
        return i < text.size() ? text[i] : '\0';
    };
    if (char c = next(); c == '+' || c == '-') {
        number += c;
        ++i;
    }
    for (char c = next(); i < text.size(); c = next()) {
        if (IsDigit(c)) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += c;
        ++i;
    }
    if (!digits)
        return 0;
    if (char c = next(); i < text.size() && (c == 'e' || c == 'E' || c == 'd' || c == 'D')) {
        std::string exponent = "e";
        ++i;
        if (char s = next(); s == '+' || s == '-') {
            exponent += s;
            ++i;
        }
        bool expDigits = false;
        for (char d = next(); i < text.size() && IsDigit(d); d = next()) {
            exponent += d;
            expDigits = true;
            ++i;
        }
        if (expDigits)
            number += exponent;
    }
    const double value = std::nearbyint(numtext::Strtod(number.c_str(), nullptr));
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        throw RuntimeError(6, "Overflow");
    return int32_t(value);
}

std::string WordCharacters(int32_t word) {
    const int32_t high = word / 256; // truncates toward zero
    if (high < 0)
        throw RuntimeError(5, "Invalid procedure call or argument");
    std::string s;
    s += char(static_cast<unsigned char>(high & 0xFF));
    s += char(static_cast<unsigned char>(word & 0xFF));
    return s;
}

int32_t DecodeVehicleID(const WordStore& words) {
    std::string text;
    for (int k = 11; k <= 14; ++k)
        text += WordCharacters(words[size_t(k)]);
    return LeadingNumber(text);
}

std::string DecodeModelColor(const WordStore& words) {
    return WordCharacters(words[6]);
}

} // namespace tavril
