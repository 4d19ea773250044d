// The simulator's demo scans from files: the served image from a PGM file, and defects kept inside
// an area so that each lies where a body is.
#include "qvtsim/DemoCycle.h"
#include "qvtsim/PgmFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path WriteFile(const std::string& name, const std::string& bytes) {
    const fs::path path = fs::temp_directory_path() / ("qvtsim-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(DemoScansTest, PgmFilesAreReadOrRefusedWithTheReason) {
    const qvtsim::Image image =
        qvtsim::ReadPgm(WriteFile("ok.pgm", "P5\n# made by hand\n3 2\n255\nabcdef").string());
    EXPECT_EQ(image.cols, 3u);
    EXPECT_EQ(image.rows, 2u);
    EXPECT_EQ(image.bytesPerPix, 1u);
    EXPECT_EQ(image.pixels, "abcdef");

    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const Case refused[] = {
        {"text PGM", "P2\n3 2\n255\n1 2 3 4 5 6", "not a binary PGM"},
        {"no size", "P5\n255\n", "not a binary PGM"},
        {"16 bits", "P5\n3 2\n65535\n" + std::string(12, 'x'), "only 8-bit"},
        {"too wide", "P5\n16385 1\n255\n", "only 8-bit"},
        {"short pixels", "P5\n3 2\n255\nabc", "the pixels end early"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const fs::path path = WriteFile("bad.pgm", c.bytes);
        try {
            qvtsim::ReadPgm(path.string());
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(qvtsim::ReadPgm("/nonexistent/image.pgm"), std::runtime_error);
}

TEST(DemoScansTest, DefectsLieWhollyInsideTheArea) {
    // An area of 100 x 60 pixels with one 30 x 20 window open.
    qvtsim::Image area{100, 60, 1, std::string(6000, '\0')};
    for (int y = 20; y < 40; ++y)
        for (int x = 50; x < 80; ++x)
            area.pixels[static_cast<size_t>(y) * 100 + x] = '\xff';
    std::mt19937 random(7);
    const auto defects = qvtsim::GenerateDefects(random, 200, area);
    ASSERT_EQ(defects.size(), 200u);
    for (const auto& d : defects) {
        EXPECT_GE(d.x, 50);
        EXPECT_GE(d.y, 20);
        EXPECT_LE(d.x + d.xExtent, 80);
        EXPECT_LE(d.y + d.yExtent, 40);
        EXPECT_EQ(d.area, d.xExtent * d.yExtent);
    }
    // An area with no room gives no defects and does not hang.
    const qvtsim::Image closed{100, 60, 1, std::string(6000, '\0')};
    EXPECT_TRUE(qvtsim::GenerateDefects(random, 5, closed).empty());

    // The scan image is the base image with a dark spot on every defect.
    const qvtsim::Image base{100, 60, 1, std::string(6000, '\x80')};
    const qvtsim::Image scan = qvtsim::DefectImage({{60, 30, 2, 3, 6}}, base);
    EXPECT_EQ(scan.pixels[30 * 100 + 60], '\0');
    EXPECT_EQ(scan.pixels[32 * 100 + 61], '\0');
    EXPECT_EQ(scan.pixels[33 * 100 + 61], '\x80');
    EXPECT_EQ(std::count(scan.pixels.begin(), scan.pixels.end(), '\0'), 6);
}

} // namespace
