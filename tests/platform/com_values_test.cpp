// BSTR layout and byte conversion, VARIANT conversion, class ids.
#include "com/bstr.h"
#include "com/error.h"
#include "com/guid.h"
#include "com/variant.h"
#include "support/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ComBstr, LengthPrefixAndTerminator) {
    BSTR s = SysAllocString(u"abc");
    ASSERT_NE(s, nullptr);
    uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[3], u'\0');
    SysFreeString(s);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(ComBstr, BytesRoundTripIncludingNulAndHighBytes) {
    const std::string bytes("A\0B\xC3\xA9\xFF", 6);
    BSTR s = com::BstrFromString(bytes);
    EXPECT_EQ(SysStringLen(s), 6u);
    EXPECT_EQ(s[1], u'\0');
    EXPECT_EQ(s[5], char16_t(0xFF));
    EXPECT_EQ(com::BstrToString(s), bytes);
    SysFreeString(s);

    _bstr_t wide(SysAllocString(u"x\u20ACy"), false);
    EXPECT_EQ(wide.str(), "x?y");
    _bstr_t copy = wide;
    EXPECT_NE(copy.GetBSTR(), wide.GetBSTR());
    EXPECT_EQ(copy.u16(), u"x\u20ACy");
}

TEST(ComVariant, ChangeTypeTable) {
    struct Case {
        _variant_t from;
        VARTYPE to;
        HRESULT hr;
        double expected; // numeric result, or the BSTR's length for VT_BSTR
    };
    int16_t byRefShort = -5;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_I2 | VT_BYREF;
    ref.piVal = &byRefShort;
    const Case cases[] = {
        {_variant_t(int32_t(32767)), VT_I2, S_OK, 32767},
        {_variant_t(int32_t(32768)), VT_I2, DISP_E_OVERFLOW, 0},
        {_variant_t(int32_t(-32769)), VT_I2, DISP_E_OVERFLOW, 0},
        {_variant_t(2.5), VT_I2, S_OK, 2},
        {_variant_t(3.5), VT_I4, S_OK, 4},
        {_variant_t(-2.5), VT_I4, S_OK, -2},
        {_variant_t(true), VT_I2, S_OK, -1},
        {_variant_t(int16_t(7)), VT_BOOL, S_OK, -1},
        {_variant_t(" 12 "), VT_I4, S_OK, 12},
        {_variant_t("12x"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {_variant_t(), VT_I4, S_OK, 0},
        {_variant_t(ref), VT_I4, S_OK, -5},
        {_variant_t(int32_t(-123)), VT_BSTR, S_OK, 4},
    };
    for (const auto& c : cases) {
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(VariantChangeType(&out, &c.from, 0, c.to), c.hr) << "vt " << c.from.vt << " -> " << c.to;
        if (c.hr != S_OK)
            continue;
        ASSERT_EQ(out.vt, c.to);
        switch (c.to) {
        case VT_I2:
            EXPECT_EQ(out.iVal, c.expected);
            break;
        case VT_I4:
            EXPECT_EQ(out.lVal, c.expected);
            break;
        case VT_BOOL:
            EXPECT_EQ(out.boolVal, c.expected);
            break;
        case VT_BSTR:
            EXPECT_EQ(SysStringLen(out.bstrVal), c.expected);
            break;
        default:
            FAIL();
        }
        VariantClear(&out);
    }
    EXPECT_EQ(_variant_t(int32_t(-123)).ToString(), "-123");
    EXPECT_THROW(_variant_t(int32_t(40000)).ToI2(), _com_error);
}

// Numbers as text convert with a decimal point in every locale.
class ComVariantInLocale : public test_support::LocaleTest {};
VARNOLUX_IN_BOTH_LOCALES(ComVariantInLocale);

TEST_P(ComVariantInLocale, NumberTextHasADecimalPoint) {
    EXPECT_EQ(_variant_t(" 2.25 ").ToR8(), 2.25);
    EXPECT_EQ(_variant_t("2.5").ToI4(), 2);
    EXPECT_THROW(_variant_t("2,5").ToR8(), _com_error);
    EXPECT_EQ(_variant_t(0.125).ToString(), "0.125");
    EXPECT_EQ(_variant_t(-1234567.5).ToString(), "-1234567.5");
}

TEST(ComVariant, CopyDuplicatesStringsAndClearLeavesEmpty) {
    _variant_t a("text");
    _variant_t b = a;
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(b.ToString(), "text");
    VARIANT moved = b.Detach();
    EXPECT_EQ(b.vt, VT_EMPTY);
    VariantClear(&moved);
    EXPECT_EQ(moved.vt, VT_EMPTY);
}

TEST(ComGuid, ParseAndFormat) {
    constexpr GUID g = com::MakeGuid("{6EAB14EE-50F3-43B3-9EC4-5682A01C70A4}");
    EXPECT_EQ(g.Data1, 0x6EAB14EEu);
    EXPECT_EQ(g.Data2, 0x50F3);
    EXPECT_EQ(g.Data4[0], 0x9E);
    EXPECT_EQ(g.Data4[7], 0xA4);
    EXPECT_EQ(com::GuidToString(g), "{6EAB14EE-50F3-43B3-9EC4-5682A01C70A4}");
    EXPECT_EQ(com::GuidFromString("6eab14ee-50f3-43b3-9ec4-5682a01c70a4"), g);
    for (const char* bad :
         {"", "{6EAB14EE-50F3-43B3-9EC4-5682A01C70A}", "{6EAB14EE-50F3-43B3-9EC4-5682A01C70AG}",
          "(6EAB14EE-50F3-43B3-9EC4-5682A01C70A4)", "6EAB14EE050F3-43B3-9EC4-5682A01C70A4"})
        EXPECT_FALSE(com::GuidFromString(bad)) << bad;
}

} // namespace
