#include "afx/CArchive.h"
#include "afx/CArray.h"

#include "ArchiveHelpers.h"

#include <gtest/gtest.h>

TEST(CArchiveEncoding, ScalarsAreLittleEndian) {
    const Bytes got = Stored([](CArchive& ar) {
        ar << BYTE(0xAB) << 'A' << WORD(0x1234) << std::int16_t(-2) << std::int32_t(-2) << DWORD(0xDEADBEEF)
           << 1.5f << -2.0;
    });
    const Bytes want = {0xAB, 'A',  0x34, 0x12, 0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE, 0xAD,
                        0xDE, 0x00, 0x00, 0xC0, 0x3F, 0,    0,    0,    0,    0,    0,    0x00, 0xC0};
    EXPECT_EQ(got, want);

    Loaded(got, [](CArchive& ar) {
        BYTE b;
        char c;
        WORD w;
        std::int16_t s;
        std::int32_t i;
        DWORD d;
        float f;
        double x;
        ar >> b >> c >> w >> s >> i >> d >> f >> x;
        EXPECT_EQ(b, 0xAB);
        EXPECT_EQ(c, 'A');
        EXPECT_EQ(w, 0x1234);
        EXPECT_EQ(s, -2);
        EXPECT_EQ(i, -2);
        EXPECT_EQ(d, 0xDEADBEEFu);
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(x, -2.0);
    });
}

TEST(CArchiveEncoding, StringLengthForms) {
    struct Case {
        int length;
        Bytes header;
    };
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CString text;
        for (int i = 0; i < c.length; ++i)
            text += static_cast<char>('a' + i % 26);
        const Bytes got = Stored([&](CArchive& ar) { ar << text << std::int32_t(0x01020304); });
        EXPECT_EQ(got, Cat({c.header, Text(text.str()), {4, 3, 2, 1}}));
        Loaded(got, [&](CArchive& ar) {
            CString back;
            std::int32_t after;
            ar >> back >> after;
            EXPECT_EQ(back, text);
            EXPECT_EQ(after, 0x01020304);
        });
    }
}

TEST(CArchiveEncoding, CountForms) {
    struct Case {
        DWORD count;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {65534, {0xFE, 0xFF}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const Bytes got = Stored([&](CArchive& ar) { ar.WriteCount(c.count); });
        EXPECT_EQ(got, c.bytes);
        Loaded(got, [&](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), c.count); });
    }
}

TEST(CArchiveEncoding, ArraysAreACountThenElements) {
    CArray<float> floats;
    floats.Add(1.0f);
    floats.Add(-0.5f);
    CArray<std::int32_t> longs;
    longs.Add(7);
    CStringArray names;
    names.Add("a.brep");
    names.Add("");
    const Bytes got = Stored([&](CArchive& ar) {
        floats.Serialize(ar);
        longs.Serialize(ar);
        names.Serialize(ar);
    });
    const Bytes want = Cat({{2, 0, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xBF},
                            {1, 0, 7, 0, 0, 0},
                            {2, 0, 6},
                            Text("a.brep"),
                            {0}});
    EXPECT_EQ(got, want);
    Loaded(got, [&](CArchive& ar) {
        CArray<float> f;
        CArray<std::int32_t> l;
        CStringArray n;
        f.Add(99.0f); // loading replaces what was there
        f.Serialize(ar);
        l.Serialize(ar);
        n.Serialize(ar);
        ASSERT_EQ(f.GetSize(), 2);
        EXPECT_EQ(f[1], -0.5f);
        ASSERT_EQ(l.GetSize(), 1);
        EXPECT_EQ(l[0], 7);
        ASSERT_EQ(n.GetSize(), 2);
        EXPECT_EQ(n[0], "a.brep");
        EXPECT_EQ(n[1], "");
    });
}

TEST(CArchiveEncoding, ShortOrOversizedDataRaisesEndOfFile) {
    const auto readString = [](CArchive& ar) {
        CString s;
        ar >> s;
    };
    const auto readInt = [](CArchive& ar) {
        std::int32_t i;
        ar >> i;
    };
    const auto readFloats = [](CArchive& ar) {
        CArray<float> f;
        f.Serialize(ar);
    };
    const auto readNames = [](CArchive& ar) {
        CStringArray n;
        n.Serialize(ar);
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(CArchive&)> read;
    };
    const Case cases[] = {
        {"string cut short", {5, 'a', 'b'}, readString},
        {"empty file", {}, readString},
        {"word length cut", {0xFF, 0x10}, readString},
        {"4 GB string claimed", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}, readString},
        {"int cut short", {1, 2, 3}, readInt},
        {"float count beyond data", {3, 0, 0, 0, 0x80, 0x3F}, readFloats},
        {"huge float count", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 1, 2, 3, 4}, readFloats},
        {"huge string count", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x10, 0}, readNames},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadFailure(c.bytes, c.read), CArchiveException::endOfFile) << c.what;
}

TEST(CArchiveEncoding, WrongDirectionIsRefused) {
    CMemFile file;
    CArchive storing(&file, CArchive::store);
    std::int32_t i;
    EXPECT_THROW(storing >> i, CArchiveException);
    CMemFile other(Bytes{1, 2, 3, 4});
    CArchive loading(&other, CArchive::load);
    try {
        loading << std::int32_t(1);
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
}

TEST(CArchiveEncoding, ZeroLengthRawBytesNeedNoBuffer) {
    const Bytes got = Stored([](CArchive& ar) {
        ar << std::int32_t(7);
        ar.Write(nullptr, 0);
        ar << std::int32_t(8);
    });
    EXPECT_EQ(got, (Bytes{7, 0, 0, 0, 8, 0, 0, 0}));
    Loaded(got, [](CArchive& ar) {
        std::int32_t a = 0, b = 0;
        ar >> a;
        ar.ReadExact(nullptr, 0);
        EXPECT_EQ(ar.Read(nullptr, 0), 0u);
        ar >> b;
        EXPECT_EQ(a, 7);
        EXPECT_EQ(b, 8);
        ar.ReadExact(nullptr, 0); // also at the end of the data
    });
}
