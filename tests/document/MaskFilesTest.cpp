#include "FileSizeLimit.h"
#include "MaskFixture.h"

#include "afx/CFile.h"

#include <string>

using namespace document_test;

namespace {

std::vector<std::uint8_t> Pixels(const CDib* dib) {
    return {dib->Bits(), dib->Bits() + dib->ImageSize()};
}

} // namespace

class MaskFileTest : public MaskTest {
protected:
    void SetUp() override {
        MaskTest::SetUp();
        UseSensorImage(200, 120);
        AddRectangle(20, 20, 180, 100);
        doc->ToolTolerance = 10;
        doc->EdgeTolerance = 6;
        ASSERT_TRUE(doc->OnNewMask());
        ASSERT_TRUE(Seed(100, 60));
        ui->Clear();
    }

    // Writes a bitmap file of the size and depth whose pixels all hold value.
    std::string WriteBitmap(const std::string& name, int width, int height, int bits, std::uint8_t value) {
        CDib dib(width, height, bits);
        dib.CreateSection();
        dib.Fill(value);
        const std::string path = (home / name).string();
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(dib.WriteBmp(&file), 1);
        return path;
    }

    std::string SaveMask(bool tool, const std::string& name) {
        const std::string path = (home / name).string();
        ui->ChooseFileNext(CString(path.c_str()));
        EXPECT_TRUE(doc->SaveMaskBitmap(tool));
        return path;
    }
};

TEST_F(MaskFileTest, SavedMasksLoadBackAndRememberTheirFile) {
    const std::vector<std::uint8_t> tool = Pixels(doc->ToolMask[0]);
    const std::vector<std::uint8_t> scanner = Pixels(doc->ScannerMask[0]);
    const std::string toolPath = SaveMask(true, "MaskTool1.bmp");
    const std::string scanPath = SaveMask(false, "MaskScan1.bmp");
    EXPECT_EQ(ui->FileChoices().at(0).title, CString("Save Tool Mask (White)"));
    EXPECT_EQ(ui->FileChoices().at(0).initialName, CString("MaskTool*.bmp"));
    EXPECT_EQ(ui->FileChoices().at(1).title, CString("Save Scanner Mask (Grey)"));
    EXPECT_EQ(profile->GetProfileString(afx::kProfileSection, "BMPToolFileName", ""),
              CString("MaskTool1.bmp"));

    doc->ToolMask[0]->Fill(0);
    doc->ScannerMask[0]->Fill(0);
    doc->Certified = 1;
    doc->MaskIsOld[0] = 0;
    ui->ChooseFileNext(CString(toolPath.c_str()));
    ASSERT_TRUE(doc->LoadMaskBitmap(true));
    ui->ChooseFileNext(CString(scanPath.c_str()));
    ASSERT_TRUE(doc->LoadMaskBitmap(false));
    EXPECT_EQ(Pixels(doc->ToolMask[0]), tool);
    EXPECT_EQ(Pixels(doc->ScannerMask[0]), scanner);
    EXPECT_EQ(ui->FileChoices().at(2).title, CString("Load Tool Mask (White)"));
    EXPECT_EQ(ui->FileChoices().at(2).initialName, CString("MaskTool1.bmp"));
    EXPECT_EQ(ui->FileChoices().at(3).title, CString("Load Scanner Mask (Grey)"));
    EXPECT_EQ(doc->Certified, 0);
    EXPECT_EQ(doc->MaskIsOld[0], 1);
    EXPECT_TRUE(MessageTexts().empty());
}

// A file that is not the mask's depth, size or values is refused naming the file and the reason;
// the mask stays as it was.
TEST_F(MaskFileTest, FilesThatCannotBeTheMaskAreRefused) {
    struct Case {
        bool tool;
        std::string path;
        std::string reason;
    } cases[] = {
        {true, WriteBitmap("deep.bmp", 200, 120, 24, 0), "it has 24 bits per pixel; a mask has 8."},
        {true, WriteBitmap("small.bmp", 100, 60, 8, 0),
         "it is 100 x 60 pixels; the masks of this sensor image are 200 x 120."},
        {true, WriteBitmap("grey.bmp", 200, 120, 8, 127),
         "its pixel 0, 0 (from the top left) holds 127; this mask holds only 0 and 255."},
        {false, WriteBitmap("white.bmp", 200, 120, 8, 255),
         "its pixel 0, 0 (from the top left) holds 255; this mask holds only 0 and 127."},
        {true, (home / "missing.bmp").string(), ""},
    };
    { std::ofstream((home / "text.bmp").string()) << "not a bitmap"; }
    for (const Case& c : cases) {
        CDib* before = c.tool ? doc->ToolMask[0] : doc->ScannerMask[0];
        const std::vector<std::uint8_t> pixels = Pixels(before);
        ui->Clear();
        doc->Certified = 1;
        ui->ChooseFileNext(CString(c.path.c_str()));
        EXPECT_FALSE(doc->LoadMaskBitmap(c.tool)) << c.path;
        CDib* after = c.tool ? doc->ToolMask[0] : doc->ScannerMask[0];
        EXPECT_EQ(after, before);
        EXPECT_EQ(Pixels(after), pixels);
        ASSERT_FALSE(MessageTexts().empty());
        const std::string text = MessageTexts().back();
        EXPECT_EQ(text.rfind("The mask was not loaded from " + c.path + ":\n", 0), 0u) << text;
        if (!c.reason.empty()) {
            EXPECT_EQ(text.substr(text.find('\n') + 1), c.reason);
        }
        EXPECT_EQ(doc->Certified, 0);
        EXPECT_EQ(doc->MaskIsOld[0], 1);
    }
    ui->Clear();
    ui->ChooseFileNext(CString((home / "text.bmp").string().c_str()));
    EXPECT_FALSE(doc->LoadMaskBitmap(true));
    EXPECT_EQ(MessageTexts().back(), "The mask was not loaded from " + (home / "text.bmp").string() +
                                         ":\nit is not a bitmap file that can be read.");
}

TEST_F(MaskFileTest, CancelledChoicesChangeNothing) {
    doc->Certified = 1;
    doc->MaskIsOld[0] = 0;
    EXPECT_FALSE(doc->LoadMaskBitmap(true));
    EXPECT_FALSE(doc->SaveMaskBitmap(false));
    EXPECT_EQ(doc->Certified, 1);
    EXPECT_EQ(doc->MaskIsOld[0], 0);

    ui->ChooseFileNext(CString((home / "no-folder" / "MaskTool2.bmp").string().c_str()));
    EXPECT_FALSE(doc->SaveMaskBitmap(true));
    EXPECT_EQ(MessageTexts().back(), "Error creating file MaskTool2.bmp");
}

// A mask file that cannot be written whole leaves the earlier file as it was, and no partial file.
TEST_F(MaskFileTest, AFailedSaveKeepsTheEarlierFile) {
    for (bool tool : {true, false}) {
        SCOPED_TRACE(tool ? "tool mask" : "scanner mask");
        const std::string path = SaveMask(tool, tool ? "MaskTool1.bmp" : "MaskScan1.bmp");
        const std::string earlier = ReadText(path);
        ASSERT_GT(earlier.size(), 4096u);
        (tool ? doc->ToolMask[0] : doc->ScannerMask[0])->Fill(0);
        ui->Clear();
        {
            const FileSizeLimit limit(4096);
            ui->ChooseFileNext(CString(path.c_str()));
            EXPECT_FALSE(doc->SaveMaskBitmap(tool));
        }
        const std::string after = ReadText(path);
        EXPECT_EQ(after.size(), earlier.size());
        EXPECT_TRUE(after == earlier) << "the earlier file's bytes changed";
        ASSERT_EQ(MessageTexts().size(), 1u);
        EXPECT_EQ(MessageTexts()[0].rfind("CDib: write error wile writing BMP data to a file.", 0), 0u)
            << MessageTexts()[0];
        for (const auto& entry : fs::directory_iterator(home))
            EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << entry.path();
    }
}
