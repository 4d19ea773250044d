// Writes the seed files of the document targets: small documents from the document file writer into
// corpus/, fiducial-archive entries (with two that no fiducial tool makes) into archive-corpus/, waiting-
// vehicle files and spool folder entries into spool-corpus/ and marks of vehicles in flight into
// marks-corpus/, each from the program's own writer.
//   document_psr_seeds <fuzz/document folder>

#include "document/DocumentFile.h"
#include "document/ServedMarks.h"
#include "document/VarnoluxDoc.h"
#include "document/VehicleSpool.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"

#include "imaging/FeducialInfo.h"
#include "qvtlink/QvtLink.h"
#include "support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

CDib* SmallBitmap(int width, int height, int seed) {
    auto* dib = new CDib(width, height, 8);
    dib->CreateSection();
    dib->MakePalette();
    for (std::size_t i = 0; i < dib->ImageSize(); ++i)
        dib->Bits()[i] = static_cast<uint8_t>(i * 13 + static_cast<std::size_t>(seed));
    return dib;
}

void DropBitmaps(CVarnoluxDoc& doc) {
    for (CDib*& dib : doc.SensorBitmaps) {
        delete dib;
        dib = nullptr;
    }
    for (int s = 0; s < document::kMaxBodyStyles; ++s)
        for (CVarnoluxDoc::PerStyle<CDib*>* table : {&doc.ToolMask, &doc.ScannerMask, &doc.ZoneBitmap}) {
            delete (*table)[s];
            (*table)[s] = nullptr;
        }
}

void FillStyle(CVarnoluxDoc& doc, int s) {
    for (int i = 0; i < 9; ++i)
        doc.BoundaryPoints[s].Add(static_cast<float>(i + s));
    doc.PointsPerLine[s].Add(1);
    doc.PointsPerLine[s].Add(2);
    for (int line = 0; line < 2; ++line) {
        doc.LineStates[s].Add(1 + line);
        doc.LineEdgeTolerances[s].Add(-1);
        doc.LineToolTolerances[s].Add(80);
    }
    doc.ZoneSeeds2D[s].Add(3.0f);
    doc.ZoneSeeds2D[s].Add(4.0f);
    for (int i = 0; i < 3; ++i)
        doc.ZoneSeeds3D[s].Add(static_cast<float>(i));
    for (int i = 0; i < 9; ++i)
        doc.CadMeshes[s].Add(static_cast<float>(i % 3 == s % 3));
    for (int i = 0; i < 6; ++i)
        doc.TextureCoords[s].Add(0.1f * static_cast<float>(i));
    doc.IgesPaths[s].Add("C:\\cad\\style.igs");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const test_support::TempDir home("psr-seeds");
    afx::SetStartupFolder(home.Path().c_str());
    afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
    afx::SetUi(std::make_shared<afx::RecordingUiServices>());
    const std::filesystem::path out = std::filesystem::path(argv[1]) / "corpus";
    const std::filesystem::path archives = std::filesystem::path(argv[1]) / "archive-corpus";

    {
        // Three styles, no bitmaps, a range image and a defect.
        CVarnoluxDoc doc;
        DropBitmaps(doc);
        doc.StyleCount = 3;
        doc.CurrentStyle = 1;
        for (int s = 0; s < 3; ++s)
            FillStyle(doc, s);
        doc.RangeWidth = 2;
        doc.RangeHeight = 1;
        doc.RangeImage.resize(2);
        auto* defect = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
        *defect = QvtDefectRecord{1, 2, 3, 4, 5};
        doc.CurrentDefects.defects.Add(defect);
        document::WriteDocumentFile(doc, (out / "styles-no-bitmaps.psr").c_str());
    }
    {
        // Two small sensor images: the class tag and one class reference.
        CVarnoluxDoc doc;
        DropBitmaps(doc);
        FillStyle(doc, 0);
        doc.SensorBitmaps[0] = SmallBitmap(4, 2, 1);
        doc.SensorBitmaps[2] = SmallBitmap(3, 3, 2);
        doc.FiducialLists[2].Add(new imaging::CFeducialInfo(3, 2, 0, 0, 3, 2));
        document::WriteDocumentFile(doc, (out / "two-bitmaps.psr").c_str());
    }
    {
        // An entry with a fiducial on sensor 0 and a defect region on sensor 3.
        CVarnoluxDoc doc;
        auto* fiducial = new imaging::CFeducialInfo(12, 10, 2, 3, 15, 14);
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 10; ++j)
                fiducial->templateImage->At(i, j) = i >= 6 ? 3000 : 100;
        doc.FiducialLists[0].Add(fiducial);
        auto* region = new imaging::CFeducialInfo(3, 2, 40, 40, 44, 43);
        region->roiType = 1;
        doc.FiducialLists[3].Add(region);
        const std::filesystem::path entry = archives / "two-records";
        std::filesystem::remove(entry);
        if (doc.AppendFiducialArchiveEntry(7, entry.c_str()) != 0)
            return 1;
        std::ifstream in(entry, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first record begins after the start mark, the CID and sensor 0's count.
        const auto patched = [&](const char* name, std::size_t at, std::int32_t first, std::int32_t second) {
            std::string copy = bytes;
            std::memcpy(copy.data() + 12 + at, &first, 4);
            if (at == 112)
                std::memcpy(copy.data() + 12 + at + 4, &second, 4);
            std::ofstream(archives / name, std::ios::binary | std::ios::trunc) << copy;
        };
        patched("sobel-passes-100000000", 100, 100000000, 0);
        patched("image-16385-by-0", 112, imaging::kMaxImageSide + 1, 0);
    }
    {
        // Byte 0 picks the reader: 0 the file alone, 1 a name line and the file.
        const std::filesystem::path spool = std::filesystem::path(argv[1]) / "spool-corpus";
        document::SpooledVehicle waiting;
        waiting.sequence = 7;
        waiting.cid = 123456;
        waiting.color = 3;
        waiting.style = 1;
        waiting.repairable = 2;
        waiting.archivePosition = 4096;
        waiting.vehicleId = 17;
        waiting.defects.push_back({1, 2.5, 3, 100.25, -20.5, 900.125, 0, 0, 1, 1.5, 2.5, 3.5});
        waiting.defects.push_back({2, 0.75, 1, -1e-3, 2e5, 0, 0.6, 0.8, 0, 0, 0, 0});
        document::SpooledVehicle empty;
        empty.sequence = 1;
        empty.cid = 9;
        const auto seed = [&](const char* name, char mode, const std::string& text) {
            std::ofstream(spool / name, std::ios::binary | std::ios::trunc) << mode << text;
        };
        seed("two-defects", '\0', document::FormatSpooledVehicle(waiting));
        seed("no-defects", '\0', document::FormatSpooledVehicle(empty));
        // An ended program's file, and one of the versions that named files by the sequence alone.
        seed("ended-owner", '\1',
             "4194301-1234567-0a1b2c3d-000000000007.vehicle\n" + document::FormatSpooledVehicle(waiting));
        seed("sequence-name", '\1', "000000000003.vehicle\n" + document::FormatSpooledVehicle(empty));
        const std::filesystem::path marks = std::filesystem::path(argv[1]) / "marks-corpus";
        std::ofstream(marks / "read-and-served", std::ios::binary | std::ios::trunc)
            << document::FormatServedMarks({{1, 0, 1700000000}, {2, 123456, 1700000100}});
        std::ofstream(marks / "version-1", std::ios::binary | std::ios::trunc)
            << "varnolux vehicles in flight 1\n3 0\n4 77\n";
    }
    return 0;
}
