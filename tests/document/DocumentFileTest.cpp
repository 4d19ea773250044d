// The document file: byte layout of a new document, round trips, the steps after a load, and
// refusal of damaged files.

#include "PsrTestSupport.h"

#include "afx/CArchive.h"
#include "afx/CMemFile.h"
#include "kit/IwStatus.h"

#include "support/BuildPaths.h"
#include <fstream>
#include <functional>
#include <random>

namespace document_test {
namespace {

using document::ReadDocumentFile;
using document::WriteDocumentFile;

// Stored size of one 300 x 200 document bitmap: its header fields, lookup table, histogram and BMP.
constexpr std::size_t kDibBody = 4 + 1 + 4 * 4 + 4096 + 4096 * 4 + (14 + 40 + 256 * 4 + 300 * 200);
constexpr std::size_t kSensorParameters = 4 + 4 + 4 + 16 + 4;
constexpr std::size_t kFirstObject = 272;
constexpr std::size_t kSecondSensorTag = kFirstObject + 10 + kDibBody + kSensorParameters;
constexpr std::size_t kLaterSensorStride = 2 + kDibBody + kSensorParameters;
constexpr std::size_t kFirstMaskTag = kSecondSensorTag + 3 * kLaterSensorStride;
constexpr std::size_t kAfterMasks = kFirstMaskTag + 3 * (2 + kDibBody);
constexpr std::size_t kRangeWidthAt = kAfterMasks + 20;
constexpr std::size_t kCurrentSensorAt = kAfterMasks + 52;
constexpr std::size_t kDefectCountAt = kAfterMasks + 116;
constexpr std::size_t kMatricesAt = kAfterMasks + 120 + 8 * 2 + 4 + 2 * 2;
constexpr std::size_t kNewDocumentSize = kMatricesAt + 128 + 16;

class DocumentFileTest : public DocumentTest {
protected:
    fs::path Save(CVarnoluxDoc& doc, const std::string& name) {
        const fs::path path = home / name;
        WriteDocumentFile(doc, path.c_str());
        return path;
    }
    // Reads a file into a new document; the error text when it is refused.
    std::optional<std::string> Refusal(const fs::path& path) {
        CVarnoluxDoc doc;
        try {
            ReadDocumentFile(doc, path.c_str());
        } catch (const CException& e) {
            return e.GetErrorMessage().str();
        }
        return std::nullopt;
    }
};

TEST_F(DocumentFileTest, NewDocumentFileHasItsFieldsAtFixedOffsets) {
    CVarnoluxDoc doc;
    const Bytes f = ReadBytes(Save(doc, "new.psr"));
    ASSERT_EQ(f.size(), kNewDocumentSize);

    EXPECT_EQ(At<int32_t>(f, 0), 1); // style count
    EXPECT_EQ(At<int32_t>(f, 4), 0); // current style
    EXPECT_EQ(At<uint16_t>(f, 8), 0);
    EXPECT_EQ(At<uint16_t>(f, 10), 0);
    EXPECT_EQ(At<int32_t>(f, 12), 8);
    EXPECT_EQ(At<int32_t>(f, 16), 2);
    EXPECT_EQ(At<float>(f, 44), 100.0f);   // CAD view distance
    EXPECT_EQ(At<float>(f, 72), 20000.0f); // depth
    EXPECT_EQ(At<int32_t>(f, 76), 2);      // shaded mode
    EXPECT_EQ(At<float>(f, 112), 0.258f);  // zoom

    const unsigned char firstTag[] = {0xFF, 0xFF, 0x00, 0x00, 0x04, 0x00, 'C', 'D', 'i', 'b'};
    EXPECT_EQ(0, std::memcmp(f.data() + kFirstObject, firstTag, sizeof firstTag));
    EXPECT_EQ(At<int32_t>(f, kFirstObject + 10), CDib::kSerialVersion);
    EXPECT_EQ(f[kFirstObject + 10 + 4 + 1 + 16 + 4096 + 16384], 'B');
    EXPECT_EQ(At<int32_t>(f, kSecondSensorTag - kSensorParameters), 1);      // sample
    EXPECT_EQ(At<float>(f, kSecondSensorTag - kSensorParameters + 4), 2.0f); // gain
    EXPECT_EQ(At<int32_t>(f, kSecondSensorTag - kSensorParameters + 8), -500);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(At<uint16_t>(f, kSecondSensorTag + k * kLaterSensorStride), 0x8001) << "sensor " << k + 1;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(At<uint16_t>(f, kFirstMaskTag + k * (2 + kDibBody)), 0x8001) << "mask " << k;

    EXPECT_EQ(At<double>(f, kAfterMasks + 8), 1.0); // bitmap zoom
    EXPECT_EQ(At<int32_t>(f, kAfterMasks + 16), 2); // bitmap view mode
    EXPECT_EQ(At<int32_t>(f, kRangeWidthAt), 0);
    EXPECT_EQ(At<int32_t>(f, kRangeWidthAt + 4), 0);
    EXPECT_EQ(At<int32_t>(f, kDefectCountAt), 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(At<float>(f, kMatricesAt + 8 * i), doc.matrix[i]);
        EXPECT_EQ(At<float>(f, kMatricesAt + 8 * i + 4), doc.secondMatrix[i]);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(At<int32_t>(f, kMatricesAt + 128 + 4 * k), 0) << "fiducial count " << k;
}

struct RoundTripCase {
    const char* name;
    std::function<void(CVarnoluxDoc&)> fill;
};

const RoundTripCase kRoundTrips[] = {
    {"new document", [](CVarnoluxDoc&) {}},
    {"three styles",
     [](CVarnoluxDoc& d) {
         d.StyleCount = 3;
         d.CurrentStyle = 2;
         for (int s = 0; s < 3; ++s)
             FillStyle(d, s);
         for (int s = 1; s < 3; ++s) {
             d.ToolMask[s] = PatternBitmap(300, 200, 10 + s);
             d.ScannerMask[s] = PatternBitmap(300, 200, 20 + s);
             d.ZoneBitmap[s] = PatternBitmap(40, 30, 30 + s);
         }
         d.ZoneBitmap[0]->Fill(5);
         // The masks' images: style 0's on sensor 2, style 2's on sensor 0 (each sensor's first spare int).
         d.MaskImageSensor[0] = 2;
         d.MaskImageSensor[2] = 0;
         d.IgesPaths[1].Add("C:\\cad\\door.igs");
         d.BrepDataFileNames[2].Add("hood.brep");
     }},
    {"sensor images and view state",
     [](CVarnoluxDoc& d) {
         delete d.SensorBitmaps[1];
         d.SensorBitmaps[1] = nullptr;
         delete d.SensorBitmaps[2];
         d.SensorBitmaps[2] = PatternBitmap(64, 48, 2);
         for (int s = 0; s < 4; ++s) {
             d.SensorSample[s] = 2 + s;
             d.SensorGain[s] = 0.5f * static_cast<float>(s + 1);
             d.SensorOffset[s] = -100 * s;
             d.SensorSpare[s] = {0, s + 1, s + 2, s + 3}; // the first records the masks' image
             d.SensorImageLive[s] = s == 3;
         }
         d.CadViewRotation.Set(10, 20, 30);
         d.CadViewDistance = 250.0f;
         d.CadViewPanX = 1.5f;
         d.CadViewPanY = -2.5f;
         d.CadViewport[1] = 7.0f;
         d.CadViewDepth = 900.0f;
         d.CadShadedMode = 1;
         d.CadTopologyMode = 3;
         d.CadSurfaceMode = 4;
         d.CadViewCentre.Set(-1, -2, -3);
         d.CadViewZoom = 1.75f;
         d.CadViewQuality = 2;
         d.SpareVectors[5].Set(5, 6, 7);
         d.SpareFloats[1] = 9.0f;
         d.BitmapPanX = 17;
         d.BitmapPanY = -3;
         d.BitmapZoom = 2.25;
         d.BitmapViewMode = document::BitmapDisplayMode::Range;
         d.ReferencePoint.Set(100, 200, 300);
         d.CurrentSensor = 3;
         d.EdgeTolerance = 61;
         d.ToolTolerance = 101;
         d.ToolRadius = 51;
         d.xOffset = 12;
         d.yOffset = -8;
         d.scale = 1.125;
         d.skew = 0.01;
         d.DefectOffsetX = 4;
         d.DefectOffsetY = 5;
         d.Certified = 1;
         for (int i = 0; i < 16; ++i) {
             d.matrix[i] = (i % 5 == 0) ? 1.0f : 0.001f * static_cast<float>(i);
             d.secondMatrix[i] = static_cast<float>(-i);
         }
     }},
    {"range image",
     [](CVarnoluxDoc& d) {
         d.RangeWidth = 3;
         d.RangeHeight = 2;
         d.RangeImage.resize(6);
         for (int i = 0; i < 6; ++i) {
             for (int k = 0; k < 8; ++k)
                 d.RangeImage[static_cast<std::size_t>(i)].values[k] = static_cast<float>(i * 10 + k);
             d.RangeImage[static_cast<std::size_t>(i)].flags = -i;
         }
     }},
    {"fiducials",
     [](CVarnoluxDoc& d) {
         d.FiducialLists[0].Add(new CFeducialInfo(8, 6, 10, 20, 18, 26));
         d.FiducialLists[2].Add(new CFeducialInfo(4, 4, 0, 0, 4, 4));
         auto* second = new CFeducialInfo(6, 5, 100, 50, 106, 55);
         second->roiType = 1;
         second->referenceResult = 3.5;
         d.FiducialLists[2].Add(second);
         // A load runs each record's pipeline; run it here too so the saved results agree.
         for (auto& list : d.FiducialLists)
             for (CFeducialInfo* info : list)
                 info->Process();
     }},
    {"long strings",
     [](CVarnoluxDoc& d) {
         d.IgesPaths[0].Add(CString(std::string(254, 'a').c_str()));
         d.IgesPaths[0].Add(CString(("D:\\" + std::string(300, 'b') + "\\x.igs").c_str()));
         d.IgesPaths[0].Add(CString(std::string(70000, 'c').c_str()));
         d.BrepDataFileNames[0].Add(CString(std::string(255, 'd').c_str()));
         d.BrepDataFileNames[0].Add("");
     }},
};

TEST_F(DocumentFileTest, DocumentsReadBackToTheSameContentAndTheSameBytes) {
    for (const RoundTripCase& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        CVarnoluxDoc original;
        c.fill(original);
        const Bytes first = ReadBytes(Save(original, "first.psr"));

        CVarnoluxDoc loaded;
        ASSERT_NO_THROW(ReadDocumentFile(loaded, (home / "first.psr").c_str()));
        ExpectSameStoredContent(original, loaded);
        EXPECT_EQ(ReadBytes(Save(loaded, "second.psr")), first);
    }
}

TEST_F(DocumentFileTest, StoredDefectsAreInTheFileButNotInTheLoadedDocument) {
    CVarnoluxDoc doc;
    const std::size_t emptySize = ReadBytes(Save(doc, "none.psr")).size();
    AddDefect(doc, 10.0f, 20.0f);
    AddDefect(doc, 30.0f, 40.0f);
    AddDefect(doc, 50.0f, 60.0f);
    const Bytes f = ReadBytes(Save(doc, "three.psr"));
    ASSERT_EQ(f.size(), emptySize + 3 * 20);
    EXPECT_EQ(At<int32_t>(f, kDefectCountAt), 3);
    EXPECT_EQ(At<float>(f, kDefectCountAt + 4 + 20), 30.0f);
    EXPECT_EQ(At<float>(f, kDefectCountAt + 4 + 20 + 16), 12.0f); // area

    CVarnoluxDoc loaded;
    AddDefect(loaded, 1.0f, 1.0f);
    loaded.CurrentDefects.step1Done = 1;
    ReadDocumentFile(loaded, (home / "three.psr").c_str());
    EXPECT_EQ(loaded.CurrentDefects.defects.GetSize(), 0);
    EXPECT_EQ(loaded.CurrentDefects.step1Done, 0);
    EXPECT_EQ(At<int32_t>(ReadBytes(Save(loaded, "again.psr")), kDefectCountAt), 0);
}

TEST_F(DocumentFileTest, LoadingRebuildsWhatTheFileDoesNotHold) {
    CVarnoluxDoc doc;
    doc.StyleCount = 3;
    doc.CurrentStyle = 1;
    FillStyle(doc, 1);
    doc.TextureStale[0] = 0;
    doc.TextureStale[1] = 0;
    doc.BrepDataFileNames[2].Add((home / "missing.brep").c_str());
    for (int i = 0; i < 16; ++i)
        doc.matrix[i] = (i % 5 == 0) ? 2.0f : 0.0f;
    doc.matrix[3] = 7.0f;
    Save(doc, "styles.psr");

    CVarnoluxDoc loaded;
    loaded.CadLoaded = 0;
    ReadDocumentFile(loaded, (home / "styles.psr").c_str());
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(loaded.TextureStale[s], 1);
        EXPECT_EQ(loaded.CadDisplayLists[s], document::kNoDisplayList);
        EXPECT_EQ(loaded.CadTextureNames[s], document::kNoTexture);
        EXPECT_NE(loaded.OctreeRoots[s], nullptr); // an empty mesh still gets an octree
    }
    EXPECT_EQ(loaded.OctreeRoots[3], nullptr);
    for (int s = 1; s < 3; ++s)
        for (CDib* dib : {loaded.ToolLineBitmap[s], loaded.ToolFillBitmap[s], loaded.ToolMask[s],
                          loaded.EdgeLineBitmap[s], loaded.ScannerFillBitmap[s], loaded.ScannerMask[s],
                          loaded.ZoneBitmap[s]}) {
            ASSERT_NE(dib, nullptr);
            EXPECT_EQ(dib->Width(), 300);
            EXPECT_EQ(dib->Height(), 200);
        }
    EXPECT_EQ(loaded.MaskDisplayBitmap[1], nullptr);
    EXPECT_EQ(loaded.CadLoaded, 1);
    EXPECT_EQ(loaded.CadOverlayStale, 1);
    // A B-rep data file that cannot be read is reported and skipped; its name stays.
    EXPECT_EQ(loaded.BrepDataObjects[2].GetSize(), 0);
    EXPECT_EQ(loaded.BrepDataBreps[2].GetSize(), 0);
    EXPECT_EQ(loaded.BrepDataFileNames[2].GetSize(), 1);
    EXPECT_NE(iwos_GetLastErrorMessage().find("missing.brep"), std::string::npos);

    // The extent and sphere of the current style's boundary lines (points 20.0 .. 27.0).
    EXPECT_EQ(loaded.CadExtent.GetMin().x, 20.0);
    EXPECT_EQ(loaded.CadExtent.GetMax().z, 27.0);
    EXPECT_GT(loaded.CadSphereRadius, 0.0);

    // The calibration transform follows the stored matrix.
    const float cad[3] = {1.0f, 2.0f, 3.0f};
    float expected[3];
    float actual[3];
    doc.forward.SetMatrix(doc.matrix);
    doc.inverse.Invert(doc.forward);
    doc.CadToBitmap(cad, expected);
    loaded.CadToBitmap(cad, actual);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(actual[k], expected[k]);
}

// A B-rep data file that cannot be read, or whose data make no B-rep, is skipped and the operator is
// told which file and why; its name stays in the document. A readable one beside it is loaded.
TEST_F(DocumentFileTest, UnreadableBrepDataFilesAreRefusedWithTheirReason) {
    const std::string valid =
        ReadText(fs::path(test_support::SourcePath()) / "tests/kit/data/one_face.brep.txt");
    ASSERT_GT(valid.size(), 200u);
    const struct {
        const char* name;
        std::string content; // none: the file is missing
        const char* reason;
    } files[] = {
        {"good.brep", valid, nullptr},
        {"garbage.brep", "MZ\x90 this is no B-rep data\n", "Corrupt file"},
        {"cut.brep", valid.substr(0, valid.size() / 2), "Corrupt file"},
        {"missing.brep", {}, "it cannot be opened (No such file or directory)"},
    };
    CVarnoluxDoc doc;
    for (const auto& f : files) {
        if (!f.content.empty())
            std::ofstream(home / f.name, std::ios::binary) << f.content;
        doc.BrepDataFileNames[0].Add((home / f.name).c_str());
    }
    Save(doc, "brep.psr");

    CVarnoluxDoc loaded;
    ReadDocumentFile(loaded, (home / "brep.psr").c_str());
    EXPECT_EQ(loaded.BrepDataObjects[0].GetSize(), 1);
    EXPECT_EQ(loaded.BrepDataBreps[0].GetSize(), 1);
    EXPECT_EQ(loaded.BrepDataFileNames[0].GetSize(), 4);
    const std::vector<std::string> texts = MessageTexts();
    ASSERT_EQ(texts.size(), 3u);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(files[i + 1].name);
        const std::string start =
            "The B-rep data file " + (home / files[i + 1].name).string() + " is refused: ";
        EXPECT_EQ(texts[i].substr(0, start.size()), start) << texts[i];
        EXPECT_NE(texts[i].find(files[i + 1].reason, start.size()), std::string::npos) << texts[i];
    }
}

TEST_F(DocumentFileTest, AnEmptyFileReadsNothing) {
    WriteBytes(home / "empty.psr", {});
    CVarnoluxDoc doc;
    ReadDocumentFile(doc, (home / "empty.psr").c_str());
    EXPECT_EQ(doc.StyleCount, 1);
    EXPECT_EQ(doc.CadOverlayStale, 0);
    ASSERT_NE(doc.SensorBitmaps[0], nullptr);
}

// A file with one change made to its bytes, or written from a document whose tables disagree.
struct DamageCase {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* reason; // part of the message
};

const DamageCase kDamage[] = {
    {"no body styles", [](Bytes& f) { Put<int32_t>(f, 0, 0); }, "body-style count"},
    {"eleven body styles", [](Bytes& f) { Put<int32_t>(f, 0, 11); }, "body-style count"},
    {"negative body styles", [](Bytes& f) { Put<int32_t>(f, 0, -1); }, "body-style count"},
    {"current style beyond the count", [](Bytes& f) { Put<int32_t>(f, 4, 1); }, "current body style"},
    {"negative current style", [](Bytes& f) { Put<int32_t>(f, 4, -2); }, "current body style"},
    {"another class", [](Bytes& f) { f[kFirstObject + 9] = 'X'; }, "Unexpected object class"},
    {"another schema", [](Bytes& f) { Put<uint16_t>(f, kFirstObject + 2, 1); }, "Unexpected object version"},
    {"reference to an object not read", [](Bytes& f) { Put<uint16_t>(f, kSecondSensorTag, 0x0009); },
     "Invalid object reference"},
    {"one bitmap for two sensors",
     [](Bytes& f) {
         // Sensor 1 refers back to sensor 0's bitmap (object 2) instead of storing its own.
         Bytes out(f.begin(), f.begin() + static_cast<long>(kSecondSensorTag));
         const unsigned char reference[] = {0x02, 0x00};
         out.insert(out.end(), reference, reference + 2);
         out.insert(out.end(), f.begin() + static_cast<long>(kSecondSensorTag + 2 + kDibBody), f.end());
         f = out;
     },
     "two members"},
    {"negative range width", [](Bytes& f) { Put<int32_t>(f, kRangeWidthAt, -1); }, "negative size"},
    {"range image larger than the file",
     [](Bytes& f) {
         Put<int32_t>(f, kRangeWidthAt, 100000);
         Put<int32_t>(f, kRangeWidthAt + 4, 100000);
     },
     "range image"},
    {"current sensor 4", [](Bytes& f) { Put<int32_t>(f, kCurrentSensorAt, 4); }, "current sensor"},
    {"defect count beyond the file", [](Bytes& f) { Put<int32_t>(f, kDefectCountAt, 0x7FFFFFFF); },
     "defect count"},
    {"negative defect count", [](Bytes& f) { Put<int32_t>(f, kDefectCountAt, -1); }, "defect count"},
    {"negative fiducial count", [](Bytes& f) { Put<int32_t>(f, f.size() - 4, -1); }, "fiducial"},
    {"fiducial record missing", [](Bytes& f) { Put<int32_t>(f, f.size() - 8, 1); }, "end of file"},
    {"data after the end", [](Bytes& f) { f.push_back(0); }, "after the document"},
    {"cut inside a bitmap", [](Bytes& f) { f.resize(kFirstObject + 5000); }, "end of file"},
    {"cut before the fiducial counts", [](Bytes& f) { f.resize(f.size() - 3); }, "end of file"},
};

TEST_F(DocumentFileTest, DamagedFilesAreRefusedWithTheirReason) {
    CVarnoluxDoc doc;
    const Bytes good = ReadBytes(Save(doc, "good.psr"));
    for (const DamageCase& c : kDamage) {
        SCOPED_TRACE(c.name);
        Bytes f = good;
        c.damage(f);
        WriteBytes(home / "damaged.psr", f);
        const std::optional<std::string> refusal = Refusal(home / "damaged.psr");
        ASSERT_TRUE(refusal.has_value());
        EXPECT_NE(refusal->find(c.reason), std::string::npos) << *refusal;
    }
    // No refusal leaves the document file busy.
    EXPECT_FALSE(Refusal(home / "good.psr").has_value());
}

TEST_F(DocumentFileTest, InconsistentStyleTablesAreRefused) {
    const std::pair<const char*, std::function<void(CVarnoluxDoc&)>> cases[] = {
        {"point count above the points", [](CVarnoluxDoc& d) { d.PointsPerLine[0].SetAt(1, 4); }},
        {"negative point count",
         [](CVarnoluxDoc& d) {
             d.PointsPerLine[0].SetAt(0, -1);
             d.PointsPerLine[0].SetAt(1, 6);
         }},
        {"line state missing", [](CVarnoluxDoc& d) { d.LineStates[0].RemoveAt(1); }},
        {"partial triangle", [](CVarnoluxDoc& d) { d.CadMeshes[0].Add(1.0f); }},
        {"half a zone seed", [](CVarnoluxDoc& d) { d.ZoneSeeds2D[0].Add(1.0f); }},
    };
    for (const auto& [name, breakIt] : cases) {
        SCOPED_TRACE(name);
        CVarnoluxDoc doc;
        FillStyle(doc, 0);
        breakIt(doc);
        const std::optional<std::string> refusal = Refusal(Save(doc, "bad-style.psr"));
        ASSERT_TRUE(refusal.has_value());
        EXPECT_NE(refusal->find("not a valid repair file"), std::string::npos) << *refusal;
    }
}

// A document with small bitmaps, so that every prefix and many flips can be tried.
Bytes SmallDocumentFile(const fs::path& path) {
    CVarnoluxDoc doc;
    doc.StyleCount = 2;
    FillStyle(doc, 0);
    FillStyle(doc, 1);
    for (int s = 0; s < 4; ++s) {
        delete doc.SensorBitmaps[s];
        doc.SensorBitmaps[s] = s < 2 ? PatternBitmap(6, 3, s) : nullptr;
    }
    delete doc.ToolMask[0];
    doc.ToolMask[0] = PatternBitmap(5, 2, 9);
    delete doc.ScannerMask[0];
    doc.ScannerMask[0] = nullptr;
    delete doc.ZoneBitmap[0];
    doc.ZoneBitmap[0] = nullptr;
    doc.RangeWidth = 2;
    doc.RangeHeight = 2;
    doc.RangeImage.resize(4);
    AddDefect(doc, 1.0f, 2.0f);
    doc.FiducialLists[1].Add(new CFeducialInfo(4, 3, 1, 0, 5, 3));
    WriteDocumentFile(doc, path.c_str());
    return ReadBytes(path);
}

TEST_F(DocumentFileTest, EveryTruncationIsRefused) {
    const Bytes good = SmallDocumentFile(home / "small.psr");
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n < good.size(); n += (n < 400 || n + 400 > good.size()) ? 1 : 251)
        lengths.push_back(n);
    for (std::size_t n : lengths) {
        SCOPED_TRACE(n);
        WriteBytes(home / "cut.psr", Bytes(good.begin(), good.begin() + static_cast<long>(n)));
        EXPECT_TRUE(Refusal(home / "cut.psr").has_value());
    }
    EXPECT_FALSE(Refusal(home / "small.psr").has_value());
}

TEST_F(DocumentFileTest, FiducialsNoToolCouldMakeAreRefusedWithTheFileAndReason) {
    const Bytes good = SmallDocumentFile(home / "small.psr");
    // The 4 x 3 fiducial of sensor 1 is followed by the fiducial counts of sensors 2 and 3.
    const std::size_t record = good.size() - 8 - (128 + 4 * 3 * 2);
    ASSERT_EQ(At<int32_t>(good, record), 200);
    const std::size_t passesAt = record + 100;
    const std::size_t widthAt = record + 112;
    ASSERT_EQ(At<int32_t>(good, passesAt), 1);
    ASSERT_EQ(At<int32_t>(good, widthAt), 4);
    const struct {
        const char* name;
        std::size_t at;
        int32_t width, height;
        const char* reason;
    } cases[] = {
        {"100,000,000 Sobel passes", passesAt, 100000000, 0, "Sobel pass count 100000000"},
        {"no Sobel pass", passesAt, 0, 0, "Sobel pass count 0"},
        {"five Sobel passes", passesAt, 5, 0, "Sobel pass count 5"},
        {"one side above the limit, the other 0", widthAt, imaging::kMaxImageSide + 1, 0, "on a side"},
        {"zero columns of too many samples", widthAt, 0, imaging::kMaxImageSide + 1, "on a side"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = good;
        Put<int32_t>(f, c.at, c.width);
        if (c.at == widthAt)
            Put<int32_t>(f, c.at + 4, c.height);
        WriteBytes(home / "hostile.psr", f);
        const std::optional<std::string> refusal = Refusal(home / "hostile.psr");
        ASSERT_TRUE(refusal.has_value());
        EXPECT_NE(refusal->find("hostile.psr"), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find(c.reason), std::string::npos) << *refusal;
    }
    Bytes four = good;
    Put<int32_t>(four, passesAt, 4);
    WriteBytes(home / "four.psr", four);
    EXPECT_FALSE(Refusal(home / "four.psr").has_value()) << "the tool's largest pass count";
}

TEST_F(DocumentFileTest, FlippedBitsAreReadOrRefusedWithoutHarm) {
    const Bytes good = SmallDocumentFile(home / "small.psr");
    std::mt19937 random(1234);
    int refused = 0;
    for (int i = 0; i < 1500; ++i) {
        Bytes f = good;
        const std::size_t at = i < 400 ? static_cast<std::size_t>(i) : random() % f.size();
        f[at] ^= static_cast<unsigned char>(1u << (random() % 8));
        CMemFile file(f.data(), f.size());
        CVarnoluxDoc doc;
        try {
            document::ReadDocument(doc, file);
        } catch (const CException& e) {
            ++refused;
            EXPECT_FALSE(e.GetErrorMessage().IsEmpty());
        }
    }
    EXPECT_GT(refused, 0);
}

TEST_F(DocumentFileTest, TheFuzzSeedsAreReadableDocuments) {
    const fs::path corpus = fs::path(test_support::SourcePath()) / "fuzz" / "document" / "corpus";
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(Refusal(entry.path()), std::nullopt);
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}

} // namespace
} // namespace document_test
