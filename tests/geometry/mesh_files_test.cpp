// RAW and PC mesh files: which lines and records become triangles, and which file a path names.
#include "geometry/MeshFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class MeshFilesTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::vector<float> ReadRaw(const std::string& text) {
        std::FILE* file = std::fopen(Write("m.raw", text).c_str(), "r");
        EXPECT_NE(file, nullptr);
        std::vector<float> mesh;
        meshfiles::ReadRawTriangles(file, mesh);
        std::fclose(file);
        return mesh;
    }
    test_support::TempDir tmp{"mesh-files"};
    const fs::path& dir = tmp.Path();
};

TEST_F(MeshFilesTest, RawLinesThatBecomeTriangles) {
    struct Case {
        const char* text;
        std::vector<float> mesh;
    };
    const Case cases[] = {
        {"Object body\n1 2 3 4 5 6 7 8 9\n", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"1 2 3 4 5 6 7 8 9\n\n", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"1 2 3 4 5 6 7 8\n", {}},
        {"1 2 3 4 5 6 7 8 9 10\n", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"# comment\n-1.5e1\t+2 .5 3. 0 0 0 0 0 trailing\r\n", {-15, 2, 0.5f, 3, 0, 0, 0, 0, 0}},
        {"object 1 2 3 4 5 6 7 8 9\n", {}},
        {"1,5 2 3 4 5 6 7 8 9\n", {}},
        {"1 2 3 4 5 6 7 8 9", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"1 2 3 4 5 6 7 8 9\n9 8 7 6 5 4 3 2 1\n", {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadRaw(c.text), c.mesh) << c.text;
}

TEST_F(MeshFilesTest, RawLineLongerThanTheBufferIsReadAsSeveralLines) {
    // 999 characters of padding end the first read; the nine numbers after it form a line of their own.
    const std::string text = std::string(999, ' ') + "1 2 3 4 5 6 7 8 9\n";
    EXPECT_EQ(ReadRaw(text), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // A triangle split by the boundary is lost, as both halves lack nine numbers.
    const std::string split = std::string(995, ' ') + "1 2 3 4 5 6 7 8 9\n";
    EXPECT_TRUE(ReadRaw(split).empty());
}

std::string PcRecords(int count, const char* separator) {
    std::string text;
    for (int r = 1; r <= count; ++r) {
        for (int k = 0; k < 9; ++k) {
            text += std::to_string(r * 10 + k);
            text += (k == 8) ? separator : " ";
        }
    }
    return text;
}

TEST_F(MeshFilesTest, PcKeepsEvery101stRecord) {
    struct Case {
        int records;
        std::vector<int> kept;
    };
    const Case cases[] = {{0, {}}, {100, {}}, {101, {101}}, {303, {101, 202, 303}}, {403, {101, 202, 303}}};
    for (const char* separator : {"\n", " ", "\r\n\t"})
        for (const Case& c : cases) {
            std::FILE* file = std::fopen(Write("m.pc", PcRecords(c.records, separator)).c_str(), "r");
            ASSERT_NE(file, nullptr);
            std::vector<float> mesh;
            bool whole = false;
            EXPECT_EQ(meshfiles::ReadPcTriangles(file, mesh, &whole), c.records);
            EXPECT_TRUE(whole) << c.records;
            std::fclose(file);
            ASSERT_EQ(mesh.size(), 9 * c.kept.size()) << c.records;
            for (size_t t = 0; t < c.kept.size(); ++t)
                for (int k = 0; k < 9; ++k)
                    EXPECT_EQ(mesh[9 * t + k], static_cast<float>(c.kept[t] * 10 + k));
        }
}

TEST_F(MeshFilesTest, PcStopsAtTheFirstRecordWithoutNineNumbers) {
    // A large file read through the sliding window, then a broken record, then more records.
    const std::string text = PcRecords(250, "\n") + "1 2 3 x 5 6 7 8 9\n" + PcRecords(200, "\n");
    std::FILE* file = std::fopen(Write("m.pc", text).c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<float> mesh;
    bool whole = true;
    EXPECT_EQ(meshfiles::ReadPcTriangles(file, mesh, &whole), 250);
    EXPECT_FALSE(whole);
    std::fclose(file);
    ASSERT_EQ(mesh.size(), 18u);
    EXPECT_EQ(mesh[9], 2020.0f);

    // A file cut short inside a record is not whole either.
    file = std::fopen(Write("cut.pc", PcRecords(101, "\n") + "1 2 3 4\n").c_str(), "r");
    ASSERT_NE(file, nullptr);
    whole = true;
    EXPECT_EQ(meshfiles::ReadPcTriangles(file, mesh, &whole), 101);
    EXPECT_FALSE(whole);
    std::fclose(file);
}

TEST_F(MeshFilesTest, PcNumbersAcrossTheReadWindow) {
    // Long runs of white space and long numbers meet the window's edges at every offset.
    std::string text;
    std::vector<float> expected;
    for (int r = 1; r <= 202; ++r)
        for (int k = 0; k < 9; ++k) {
            text += std::string(static_cast<size_t>((r * 37 + k * 13) % 700), ' ');
            text += "12345.678901234" + std::to_string(k);
            if (r % 101 == 0)
                expected.push_back(std::stof("12345.678901234" + std::to_string(k)));
        }
    std::FILE* file = std::fopen(Write("w.pc", text).c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<float> mesh;
    EXPECT_EQ(meshfiles::ReadPcTriangles(file, mesh), 202);
    std::fclose(file);
    EXPECT_EQ(mesh, expected);
}

TEST_F(MeshFilesTest, IgesPathNamesTheRawFileBesideIt) {
    const std::string base = (dir / "body").string();
    EXPECT_EQ(meshfiles::MeshFileFor(base + ".igs").path, base + ".raw");
    EXPECT_TRUE(meshfiles::MeshFileFor(base + ".igs").besideIges);
    // Capitals: the lower-case RAW name unless only the capital one exists.
    EXPECT_EQ(meshfiles::MeshFileFor(base + ".IGS").path, base + ".raw");
    Write("body.RAW", "");
    EXPECT_EQ(meshfiles::MeshFileFor(base + ".IGS").path, base + ".RAW");
    EXPECT_TRUE(meshfiles::MeshFileFor(base + ".IgS").besideIges);
    for (const std::string& other : {base + ".raw", base + ".pc", base + "igs", std::string("x.iges")}) {
        EXPECT_EQ(meshfiles::MeshFileFor(other).path, other);
        EXPECT_FALSE(meshfiles::MeshFileFor(other).besideIges);
    }
}

} // namespace
