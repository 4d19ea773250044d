#include "ado/value.h"

#include "ado/ado_error.h"
#include "numtext/CLocale.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace ado {
namespace {

// Parses the whole text (blanks around it allowed) as a number with a decimal point, else raises a type
// mismatch.
double ParseNumber(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double d = numtext::Strtod(begin, &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == begin || *end != '\0' || text.find_first_not_of(" \t") == std::string::npos)
        ThrowRunTime(kErrTypeMismatch);
    if (errno == ERANGE || !std::isfinite(d))
        ThrowRunTime(kErrOverflow);
    return d;
}

int64_t ToWhole(double d, int64_t lo, int64_t hi) {
    if (!std::isfinite(d))
        ThrowRunTime(kErrOverflow);
    double r = std::nearbyint(d); // default rounding mode: half to even
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi))
        ThrowRunTime(kErrOverflow);
    return static_cast<int64_t>(r);
}

int64_t ToRange(const Value& v, int64_t lo, int64_t hi) {
    const auto& raw = v.raw();
    if (std::holds_alternative<std::monostate>(raw))
        ThrowRunTime(kErrInvalidUseOfNull);
    if (auto* i = std::get_if<int64_t>(&raw)) {
        if (*i < lo || *i > hi)
            ThrowRunTime(kErrOverflow);
        return *i;
    }
    if (auto* d = std::get_if<double>(&raw))
        return ToWhole(*d, lo, hi);
    if (auto* s = std::get_if<std::string>(&raw))
        return ToWhole(ParseNumber(*s), lo, hi);
    ThrowRunTime(kErrTypeMismatch);
}

} // namespace

int32_t Value::AsLong() const {
    return static_cast<int32_t>(
        ToRange(*this, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int16_t Value::AsInteger() const {
    return static_cast<int16_t>(
        ToRange(*this, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

double Value::AsDouble() const {
    if (IsNull())
        ThrowRunTime(kErrInvalidUseOfNull);
    if (auto* i = std::get_if<int64_t>(&v_))
        return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v_))
        return *d;
    if (auto* s = std::get_if<std::string>(&v_))
        return ParseNumber(*s);
    ThrowRunTime(kErrTypeMismatch);
}

std::string Value::AsText() const {
    if (auto* i = std::get_if<int64_t>(&v_))
        return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v_)) {
        char buf[40];
        numtext::CLocaleScope cLocale;
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    if (auto* s = std::get_if<std::string>(&v_))
        return *s;
    if (auto* b = std::get_if<Bytes>(&v_))
        return std::string(b->begin(), b->end());
    return {};
}

} // namespace ado
