#include "afx/CFile.h"
#include "afx/CMemFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(CFile, OpenFailureCarriesCauseAndPath) {
    test_support::TempDir dir;
    const CString missing(dir.File("missing.psr"));
    try {
        CFile file(missing, CFile::modeRead);
        FAIL() << "opened a missing file";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.m_strFileName, missing);
        EXPECT_NE(e.GetErrorMessage().Find(missing), -1);
    }
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(dir.Path().c_str(), CFile::modeRead, &error)); // a folder is not a file
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    EXPECT_FALSE(file.IsOpen());
}

TEST(CFile, ReadsWritesSeeksAndSizes) {
    test_support::TempDir dir;
    const CString path(dir.File("data.bin"));
    {
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
        file.Write("0123456789", 10);
        EXPECT_EQ(file.GetLength(), 10u);
        EXPECT_EQ(file.Seek(-4, CFile::end), 6u);
        char got[8] = {};
        EXPECT_EQ(file.Read(got, 8), 4u); // short at the end, no exception
        EXPECT_EQ(std::string(got, 4), "6789");
        EXPECT_EQ(file.Read(got, 8), 0u);
        file.SeekToBegin();
        EXPECT_EQ(file.Seek(3, CFile::current), 3u);
        file.Write("xy", 2);
        EXPECT_EQ(file.GetPosition(), 5u);
        file.SetLength(7);
        EXPECT_EQ(file.SeekToEnd(), 7u);
        file.Close();
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ReadText(path.GetString()), "012xy56");
    EXPECT_EQ(CFile(path, CFile::modeRead).GetFileName(), "data.bin");
}

TEST(CFile, CreateTruncatesUnlessAskedNotTo) {
    test_support::TempDir dir;
    const std::string path = dir.File("archive.bin");
    WriteText(path, "kept");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(file.SeekToEnd(), 4u);
        file.Write("+more", 5);
    }
    EXPECT_EQ(ReadText(path), "kept+more");
    { CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite); }
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(CFile, BackslashPathsOpenAsSlashes) {
    test_support::TempDir dir;
    std::filesystem::create_directory(dir.Path() / "VarnoluxLogs");
    CString path(dir.Path().c_str());
    path += "\\VarnoluxLogs\\RepairLog2.htm";
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.Write("<html>", 6);
        EXPECT_EQ(file.GetFilePath(), path); // the path keeps its bytes
    }
    EXPECT_EQ(ReadText(dir.File("VarnoluxLogs/RepairLog2.htm")), "<html>");
    CFile::Rename(path, CString(dir.Path().c_str()) + "\\VarnoluxLogs\\moved.htm");
    CFile::Remove(CString(dir.File("VarnoluxLogs/moved.htm")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "VarnoluxLogs"));
    EXPECT_THROW(CFile::Remove(CString(dir.File("VarnoluxLogs/moved.htm"))), CFileException);
}

TEST(CFile, ClosedFileRaisesOnUse) {
    CFile file;
    char byte;
    EXPECT_THROW(file.Read(&byte, 1), CFileException);
    EXPECT_THROW(file.Write("x", 1), CFileException);
    EXPECT_THROW(file.GetLength(), CFileException);
}

TEST(CMemFile, GrowsOnWriteAndReadsShortAtEnd) {
    CMemFile file;
    file.Write("abc", 3);
    file.Seek(5, CFile::begin);
    file.Write("z", 1);
    EXPECT_EQ(file.GetLength(), 6u);
    EXPECT_EQ(file.Bytes(), (std::vector<BYTE>{'a', 'b', 'c', 0, 0, 'z'}));
    file.SeekToBegin();
    char got[10];
    EXPECT_EQ(file.Read(got, 10), 6u);
    EXPECT_EQ(file.Read(got, 10), 0u);
    EXPECT_THROW(file.Seek(-7, CFile::end), CFileException);
}
