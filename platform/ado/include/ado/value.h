// One column value as the database layer hands it over: empty, integer, real, text or bytes.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ado {

class Value {
public:
    using Bytes = std::vector<uint8_t>;

    Value() = default;
    Value(int32_t v) : v_(static_cast<int64_t>(v)) {}
    Value(int64_t v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(Bytes v) : v_(std::move(v)) {}
    // A Boolean is stored as 1 or 0.
    static Value FromBool(bool b) { return Value(static_cast<int32_t>(b ? 1 : 0)); }

    bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool IsInteger() const { return std::holds_alternative<int64_t>(v_); }
    bool IsReal() const { return std::holds_alternative<double>(v_); }
    bool IsText() const { return std::holds_alternative<std::string>(v_); }
    bool IsBytes() const { return std::holds_alternative<Bytes>(v_); }

    // Conversions raise a run-time error instead of inventing a number: an empty value gives
    // "Invalid use of Null", text that is not a number or bytes give "Type mismatch", and a value
    // outside 32 bits gives "Overflow". Reals round half to even, as the original conversions do.
    int32_t AsLong() const;
    int16_t AsInteger() const;
    double AsDouble() const;
    // Text of the value; an empty value gives empty text.
    std::string AsText() const;

    const std::variant<std::monostate, int64_t, double, std::string, Bytes>& raw() const { return v_; }

private:
    std::variant<std::monostate, int64_t, double, std::string, Bytes> v_;
};

} // namespace ado
