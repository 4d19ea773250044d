// Writes the seed files of the document targets: small documents from the document file writer into
// corpus/, and fiducial-archive entries (with two that no fiducial tool makes) into archive-corpus/.
//   document_psr_seeds <fuzz/document folder>

#include "document/DocumentFile.h"
#include "document/VarnoluxDoc.h"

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
    return 0;
}
