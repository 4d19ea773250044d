// Converting column values to numbers: no value is ever invented.
#include "ado/ado_error.h"
#include "ado/value.h"
#include "support/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using ado::Value;

int32_t LongOrError(const Value& v) {
    try {
        return v.AsLong();
    } catch (const ado::Error& e) {
        return -100000 - e.number();
    }
}

TEST(AdoValue, LongConversionsRoundHalfToEvenAndRefuseWhatIsNoNumber) {
    const int32_t null = -100000 - ado::kErrInvalidUseOfNull, mismatch = -100000 - ado::kErrTypeMismatch,
                  overflow = -100000 - ado::kErrOverflow;
    struct Case {
        Value v;
        int32_t expected;
    } cases[] = {
        {Value(int64_t(42)), 42},
        {Value(int64_t(INT_MIN)), INT_MIN},
        {Value(int64_t(INT_MAX) + 1), overflow},
        {Value(2.5), 2},
        {Value(3.5), 4},
        {Value(-2.5), -2},
        {Value(2147483647.4), INT_MAX},
        {Value(2147483647.5), overflow},
        {Value(" 17 "), 17},
        {Value("1e3"), 1000},
        {Value("12abc"), mismatch},
        {Value(""), mismatch},
        {Value("   "), mismatch},
        {Value(Value::Bytes{1, 2}), mismatch},
        {Value(), null},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LongOrError(c.v), c.expected) << c.v.AsText();
}

TEST(AdoValue, OtherConversions) {
    EXPECT_EQ(Value(int64_t(32767)).AsInteger(), 32767);
    EXPECT_THROW(Value(int64_t(32768)).AsInteger(), ado::Error);
    EXPECT_EQ(Value(int64_t(3)).AsDouble(), 3.0);
    EXPECT_EQ(Value("0.125").AsDouble(), 0.125);
    EXPECT_THROW(Value().AsDouble(), ado::Error);
    EXPECT_THROW(Value("x").AsDouble(), ado::Error);
    EXPECT_EQ(Value().AsText(), "");
    EXPECT_EQ(Value(int64_t(-5)).AsText(), "-5");
}

// Numbers stored as text read and write with a decimal point in every locale.
class AdoValueInLocale : public test_support::LocaleTest {};
VARNOLUX_IN_BOTH_LOCALES(AdoValueInLocale);

TEST_P(AdoValueInLocale, NumberTextHasADecimalPoint) {
    EXPECT_EQ(Value("0.125").AsDouble(), 0.125);
    EXPECT_EQ(Value(" -2.5e3 ").AsDouble(), -2500.0);
    EXPECT_EQ(Value("2.5").AsLong(), 2);
    EXPECT_EQ(Value("3.5").AsInteger(), 4);
    EXPECT_THROW(Value("0,125").AsDouble(), ado::Error);
    EXPECT_EQ(Value(0.125).AsText(), "0.125");
    EXPECT_EQ(Value(-1234567.5).AsText(), "-1234567.5");
}

} // namespace
