// The Read DAT command: chosen sensors from a synthetic DAT file and from the archive files beside it.
#include "DocumentFixture.h"

#include "document/SensorArchive.h"

#include "afx/CFile.h"

#include <cstring>

namespace document_test {
namespace {

constexpr int32_t kLines = 21; // padded to 24 in the file
constexpr int32_t kSamples = 13;

void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A DAT file of four sensor blocks whose samples differ per sensor; seed changes every sample.
std::vector<uint8_t> MakeDat(unsigned seed) {
    const int padded = (kLines + 3) / 4 * 4;
    std::vector<uint8_t> bytes(1024, 0);
    PutLe32(bytes, 8, kLines);
    PutLe32(bytes, 36, kSamples);
    for (int s = 0; s < 4; ++s)
        for (int line = 0; line < padded; ++line)
            for (int m = 0; m < kSamples; ++m) {
                const unsigned v = (seed + 300u * s + 37u * line + 11u * m) % 4096u;
                // Twelve bits, most significant sample bit in the word's lowest of its top twelve.
                unsigned word = 0;
                for (unsigned b = 0; b < 12; ++b)
                    if (v & (1u << b))
                        word |= 1u << (15 - b);
                bytes.push_back(static_cast<uint8_t>(word));
                bytes.push_back(static_cast<uint8_t>(word >> 8));
            }
    return bytes;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    const std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Pixels(const CDib& dib) {
    return std::vector<uint8_t>(dib.Bits(), dib.Bits() + dib.ImageSize());
}

// The bitmap the imaging code makes of one sensor of the file, read directly.
std::vector<uint8_t> DirectRead(const fs::path& dat, int sensor, int flip) {
    CFile file(dat.c_str(), CFile::modeRead);
    CDib dib;
    EXPECT_EQ(dib.ReadDatSensor(&file, sensor, 0, flip), 1);
    return Pixels(dib);
}

class ReadDatTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        dat = home / "car17.dat";
        WriteFile(dat, MakeDat(5));
    }
    // The dialog returns these choices with OK.
    void Choose(std::vector<int> sensors, int flip = 0, int answer = IDOK) {
        dialogs->loadDat = [this, sensors, flip, answer](document::LoadDatChoices& c) {
            shown = c;
            c.sensors.fill(0);
            for (int s : sensors)
                c.sensors[static_cast<size_t>(s)] = 1;
            c.path = dat.c_str();
            c.flip = flip;
            return answer;
        };
    }
    // What status-bar pane 0 shows last.
    std::string LastPane() const {
        std::string last;
        const std::string prefix = "PaneText 0 ";
        for (const CString& line : ui->Log())
            if (line.str().rfind(prefix, 0) == 0)
                last = line.str().substr(prefix.size());
        return last;
    }
    bool PaneShowed(const char* text) const {
        for (const CString& line : ui->Log())
            if (line == CString((std::string("PaneText 0 ") + text).c_str()))
                return true;
        return false;
    }

    fs::path dat;
    document::LoadDatChoices shown;
};

TEST(SensorArchivePath, DropsTheFirstDatAndAddsSensorAndAr) {
    struct Case {
        const char* dat;
        int sensor;
        const char* archive;
    } cases[] = {
        {"C:\\scans\\car17.dat", 0, "C:\\scans\\car170.ar"},
        {"C:\\scans\\car17.dat", 3, "C:\\scans\\car173.ar"},
        {"/scans/x.dat.dat", 0, "/scans/x.dat0.ar"},
        {"/scans/car.DAT", 2, "/scans/car.DAT2.ar"},
        {"a", 1, "a1.ar"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(document::SensorArchivePath(c.dat, c.sensor), CString(c.archive)) << c.dat;
}

TEST_F(ReadDatTest, ChosenSensorsAreReadAndArchived) {
    CVarnoluxDoc doc;
    doc.SetCertified();
    doc.SetModifiedFlag(FALSE);
    CountingView bitmap(DocumentViewKind::Bitmap), cad(DocumentViewKind::Cad);
    doc.AddView(&bitmap);
    doc.AddView(&cad);
    doc.TextureStale[0] = 0;
    CDib* untouched = doc.SensorBitmaps[0];
    Choose({1, 3}, 1);
    doc.OnReadDatFile();

    EXPECT_EQ(shown.path, CString(home.c_str())) << "the DAT path defaults to the start-up folder";
    EXPECT_EQ(doc.CurrentSensor, 1);
    EXPECT_EQ(doc.SensorBitmaps[0], untouched);
    EXPECT_EQ(doc.SensorBitmaps[2]->Width(), 300);
    for (int s : {1, 3}) {
        ASSERT_TRUE(doc.SensorBitmaps[s]->HasPixels()) << s;
        EXPECT_EQ(Pixels(*doc.SensorBitmaps[s]), DirectRead(dat, s, 1)) << s;
        EXPECT_TRUE(fs::exists(home / ("car17" + std::to_string(s) + ".ar"))) << s;
    }
    EXPECT_FALSE(fs::exists(home / "car170.ar"));
    EXPECT_EQ(doc.Certified, 0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.MaskIsOld[0], 1);
    EXPECT_EQ(doc.CadOverlayStale, 1);
    EXPECT_EQ(doc.TextureStale[0], 1);
    EXPECT_EQ(bitmap.invalidated, 1);
    EXPECT_EQ(cad.invalidated, 1);
    EXPECT_TRUE(PaneShowed("Creating Archive..."));
    const std::string file = LogFile(2);
    EXPECT_NE(file.find("Reading data for sensor 2\n<BR>\nReading data for sensor 4\n<BR>\nDone\n<BR>\n"),
              std::string::npos)
        << file;
    EXPECT_EQ(profile->GetProfileInt(afx::kProfileSection, "SensorSelect1", 0), 1);
    EXPECT_EQ(profile->GetProfileInt(afx::kProfileSection, "SensorSelect0", 9), 0);
    EXPECT_EQ(profile->GetProfileString(afx::kProfileSection, "DATFileName"), CString(dat.c_str()));
    EXPECT_TRUE(ui->Messages().empty());
}

TEST_F(ReadDatTest, SecondReadComesFromTheArchive) {
    CVarnoluxDoc doc;
    Choose({2});
    doc.OnReadDatFile();
    const std::vector<uint8_t> first = Pixels(*doc.SensorBitmaps[2]);
    // New samples in the DAT file: the archive still gives the image read first.
    WriteFile(dat, MakeDat(900));
    ASSERT_NE(DirectRead(dat, 2, 0), first);
    ui->Clear();
    doc.OnReadDatFile();
    EXPECT_EQ(Pixels(*doc.SensorBitmaps[2]), first);
    EXPECT_TRUE(PaneShowed("Reading Sensor Archive File"));
    EXPECT_TRUE(PaneShowed("Done 5"));
    EXPECT_FALSE(PaneShowed("Creating Archive..."));
    EXPECT_EQ(doc.CurrentSensor, 2);
}

TEST_F(ReadDatTest, ArchiveOfAnotherVersionIsRebuilt) {
    CVarnoluxDoc doc;
    Choose({0});
    doc.OnReadDatFile();
    const fs::path archive = home / "car170.ar";
    std::vector<uint8_t> bytes = ReadBytes(archive);
    PutLe32(bytes, 0, 100014);
    WriteFile(archive, bytes);
    WriteFile(dat, MakeDat(77));
    ui->Clear();
    doc.OnReadDatFile();
    const auto messages = MessageTexts();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("DIB Version Conflict in Serialize. File is version 100014", 0), 0u);
    EXPECT_EQ(messages[1], "Rebuilding DAT archive file.");
    EXPECT_EQ(Pixels(*doc.SensorBitmaps[0]), DirectRead(dat, 0, 0));
    EXPECT_EQ(ReadBytes(archive)[0], 100015 & 0xFF);
    EXPECT_TRUE(PaneShowed("Creating Archive..."));
}

TEST_F(ReadDatTest, DamagedArchiveIsRebuiltInsteadOfStoppingEveryRead) {
    CVarnoluxDoc doc;
    Choose({0});
    doc.OnReadDatFile();
    const fs::path archive = home / "car170.ar";
    std::vector<uint8_t> bytes = ReadBytes(archive);
    bytes.resize(bytes.size() / 2);
    WriteFile(archive, bytes);
    ui->Clear();
    doc.OnReadDatFile();
    EXPECT_EQ(MessageTexts().back(), "Rebuilding DAT archive file.");
    EXPECT_EQ(Pixels(*doc.SensorBitmaps[0]), DirectRead(dat, 0, 0));
    EXPECT_GT(ReadBytes(archive).size(), bytes.size());
}

TEST_F(ReadDatTest, DatFileTooShortLeavesTheSensorAlone) {
    std::vector<uint8_t> bytes = MakeDat(5);
    bytes.resize(1024 + 100);
    WriteFile(dat, bytes);
    CVarnoluxDoc doc;
    CDib* before = doc.SensorBitmaps[1];
    Choose({1});
    doc.OnReadDatFile();
    EXPECT_EQ(doc.SensorBitmaps[1], before);
    EXPECT_TRUE(doc.SensorBitmaps[1]->HasPixels());
    EXPECT_FALSE(fs::exists(home / "car171.ar"));
    EXPECT_FALSE(MessageTexts().empty()) << "the reader says why";
    // The log says which sensor was not read, and not that the reading is done.
    const auto lines = LogLines(doc);
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 2, lines.end()),
        (std::vector<std::string>{"Reading data for sensor 2\n",
                                  "***** Error: Sensor 2 was not read from " + dat.string() + " *****"}));
    EXPECT_EQ(LastPane(), "Error: Sensor 2 was not read from " + dat.string());
}

TEST_F(ReadDatTest, MissingDatFileIsReportedPerSensorAndKeepsTheCertification) {
    CVarnoluxDoc doc;
    doc.SetCertified();
    dat = home / "gone.dat";
    Choose({0, 2});
    doc.OnReadDatFile();
    const std::string expected = "Could not open file:" + dat.string();
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{expected, expected}));
    EXPECT_EQ(ui->Messages()[0].type & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(doc.Certified, 1);
    EXPECT_EQ(doc.MaskIsOld[0], 0);
    // Each sensor's error line carries the number of the line that began its reading.
    const auto lines = LogLines(doc);
    for (const char* sensor : {"1", "3"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             std::string("***** Error: Sensor ") + sensor + " was not read from " +
                                 dat.string() + " *****"),
                  1)
            << sensor;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Done\n"), 0);
}

TEST_F(ReadDatTest, OnlySensorFiveChosenReadsNothingButFinishes) {
    CVarnoluxDoc doc;
    CountingView bitmap(DocumentViewKind::Bitmap);
    doc.AddView(&bitmap);
    Choose({5});
    doc.OnReadDatFile();
    EXPECT_EQ(doc.CurrentSensor, 0);
    EXPECT_EQ(bitmap.invalidated, 1);
    EXPECT_EQ(LogFile(2).find("Reading data"), std::string::npos);
    EXPECT_NE(LogFile(2).find("Done\n<BR>"), std::string::npos);
    EXPECT_EQ(profile->GetProfileInt(afx::kProfileSection, "SensorSelect5", 0), 1);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ReadDatTest, CancelOnlyStoresTheChoicesAndWrongModeRefuses) {
    CVarnoluxDoc doc;
    Choose({0, 1}, 0, IDCANCEL);
    doc.OnReadDatFile();
    EXPECT_EQ(profile->GetProfileInt(afx::kProfileSection, "SensorSelect1", 0), 1);
    EXPECT_EQ(profile->GetProfileString(afx::kProfileSection, "DATFileName"), CString(dat.c_str()));
    EXPECT_FALSE(fs::exists(home / "car170.ar"));
    EXPECT_EQ(LogFile(2).find("Done"), std::string::npos);

    doc.BitmapViewMode = document::BitmapDisplayMode::Intensity;
    bool asked = false;
    dialogs->loadDat = [&](document::LoadDatChoices&) {
        asked = true;
        return IDOK;
    };
    doc.OnReadDatFile();
    EXPECT_FALSE(asked);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Please press the \"Scanned Image\" button and try again."}));
}

} // namespace
} // namespace document_test
