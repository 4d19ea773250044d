#include "afx/CString.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(CString, SubstringsClampLikeTheFramework) {
    const CString s("abcdef");
    struct Case {
        CString got;
        const char* want;
    };
    const Case cases[] = {
        {s.Mid(2), "cdef"},
        {s.Mid(2, 3), "cde"},
        {s.Mid(4, 10), "ef"},
        {s.Mid(-3, 2), "ab"},
        {s.Mid(9), ""},
        {s.Mid(1, -1), ""},
        {s.Left(3), "abc"},
        {s.Left(-1), ""},
        {s.Left(99), "abcdef"},
        {s.Right(2), "ef"},
        {s.Right(99), "abcdef"},
        {s.Right(-2), ""},
        {s.SpanIncluding("cba"), "abc"},
        {s.SpanExcluding("dx"), "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(CString, SearchesReturnMinusOneWhenAbsent) {
    const CString s("C:\\Plant\\logs\\run.htm");
    EXPECT_EQ(s.Find('\\'), 2);
    EXPECT_EQ(s.Find('\\', 3), 8);
    EXPECT_EQ(s.Find("logs"), 9);
    EXPECT_EQ(s.Find("logs", 10), -1);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.Find('C', 100), -1);
    EXPECT_EQ(s.ReverseFind('\\'), 13);
    EXPECT_EQ(s.ReverseFind('#'), -1);
    EXPECT_EQ(s.FindOneOf(".:"), 1);
}

TEST(CString, EditingReturnsCountsAndLengths) {
    CString s("a.b.c");
    EXPECT_EQ(s.Replace('.', '/'), 2);
    EXPECT_EQ(s, "a/b/c");
    EXPECT_EQ(s.Replace("/", "::"), 2);
    EXPECT_EQ(s, "a::b::c");
    EXPECT_EQ(s.Replace("", "x"), 0);
    EXPECT_EQ(s.Replace("zz", "x"), 0);
    EXPECT_EQ(s.Remove(':'), 4);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.Insert(1, "XY"), 5);
    EXPECT_EQ(s.Insert(99, '!'), 6);
    EXPECT_EQ(s, "aXYbc!");
    EXPECT_EQ(s.Delete(1, 2), 4);
    EXPECT_EQ(s.Delete(3, 50), 3);
    EXPECT_EQ(s, "abc");
}

TEST(CString, TrimAndCaseWorkOnBytes) {
    CString s(" \t\r\nText \xE9 text\n ");
    s.Trim();
    EXPECT_EQ(s, "Text \xE9 text");
    s.MakeUpper();
    EXPECT_EQ(s, "TEXT \xE9 TEXT"); // bytes above 127 are left as they are
    s.MakeLower();
    EXPECT_EQ(s, "text \xE9 text");
    CString t("xxabcxx");
    t.TrimLeft('x');
    EXPECT_EQ(t, "abcxx");
    t.TrimRight("xc");
    EXPECT_EQ(t, "ab");
    CString all("    ");
    all.TrimRight();
    EXPECT_TRUE(all.IsEmpty());
    EXPECT_EQ(CString("abc").MakeReverse(), "cba");
}

TEST(CString, ComparisonsHaveStrcmpSigns) {
    EXPECT_LT(CString("abc").Compare("abd"), 0);
    EXPECT_GT(CString("b").Compare("abc"), 0);
    EXPECT_EQ(CString("ReadMe.TXT").CompareNoCase("readme.txt"), 0);
    EXPECT_LT(CString("apple").CompareNoCase("BANANA"), 0);
    EXPECT_NE(CString("\xC9").CompareNoCase("\xE9"), 0);
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE("x" == CString("x"));
    EXPECT_TRUE(CString("x") != "y");
}

TEST(CString, FormatFollowsPrintf) {
    CString s;
    s.Format("%d) %s", 7, "line");
    EXPECT_EQ(s, "7) line");
    s.Format("%5.2f|%-4d|%03d|%x|%%", 3.14159, 12, 5, 255);
    EXPECT_EQ(s, " 3.14|12  |005|ff|%");
    s.Format("Reading Sensor %d:   %2.0f%% complete", 2, 33.4);
    EXPECT_EQ(s, "Reading Sensor 2:   33% complete");
    const CString long1000('z', 1000);
    s.Format("[%s]", long1000.GetString()); // longer than the first-pass buffer
    EXPECT_EQ(s.GetLength(), 1002);
    EXPECT_EQ(s.Mid(1, 1000), long1000);
    s.AppendFormat("%c%c", 'o', 'k');
    EXPECT_EQ(s.Right(3), "]ok");
}

TEST(CString, ElementAccessAndBuffers) {
    CString s("abc");
    EXPECT_EQ(s[1], 'b');
    s.SetAt(0, 'X');
    EXPECT_EQ(s, "Xbc");
    EXPECT_THROW(s.GetAt(3), std::out_of_range);
    EXPECT_THROW(s.SetAt(-1, 'a'), std::out_of_range);

    char* buffer = s.GetBuffer(16);
    std::snprintf(buffer, 16, "%s", "/home/plant");
    s.ReleaseBuffer();
    EXPECT_EQ(s, "/home/plant");
    EXPECT_EQ(s.GetLength(), 11);
    s.GetBuffer(0)[0] = 'H';
    s.ReleaseBuffer(4);
    EXPECT_EQ(s, "Hhom");

    const char bytes[] = {'a', '\0', 'b'};
    const CString withZero(bytes, 3);
    EXPECT_EQ(withZero.GetLength(), 3);
    EXPECT_EQ(CString(nullptr), "");
    EXPECT_EQ(CString('-', 3) + "x" + CString("y") + 'z', "---xyz");
}
