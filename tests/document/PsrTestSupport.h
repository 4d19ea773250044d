// Documents with every stored member set, file bytes, and a member-by-member comparison for the
// document-file tests.
#pragma once

#include "DocumentFixture.h"
#include "document/DocumentFile.h"

#include "qvtlink/QvtLink.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace document_test {

using Bytes = std::vector<unsigned char>;

inline Bytes ReadBytes(const fs::path& path) {
    const std::string text = ReadText(path);
    return Bytes(text.begin(), text.end());
}

inline void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <class T>
T At(const Bytes& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

template <class T>
void Put(Bytes& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// A bitmap with a recognisable pattern.
inline CDib* PatternBitmap(int width, int height, int seed) {
    auto* dib = new CDib(width, height, 8);
    dib->CreateSection();
    dib->MakePalette();
    for (std::size_t i = 0; i < dib->ImageSize(); ++i)
        dib->Bits()[i] = static_cast<uint8_t>(i * 7 + static_cast<std::size_t>(seed) * 31);
    dib->datPath.Format("C:\\scans\\sensor%d.dat", seed);
    dib->sensorIndex = seed % 4;
    dib->datLow = seed;
    dib->datHigh = seed + 1000;
    dib->histogram[static_cast<std::size_t>(seed)] = 77;
    return dib;
}

template <class T>
std::vector<T> Values(const CArray<T, T>& array) {
    return std::vector<T>(array.GetData(), array.GetData() + array.GetSize());
}

inline std::vector<std::string> Strings(const CStringArray& array) {
    std::vector<std::string> out;
    for (int i = 0; i < array.GetSize(); ++i)
        out.push_back(array[i].str());
    return out;
}

inline void ExpectSameBitmap(const CDib* a, const CDib* b, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a == nullptr)
        return;
    ASSERT_EQ(a->Width(), b->Width());
    ASSERT_EQ(a->Height(), b->Height());
    ASSERT_EQ(a->ImageSize(), b->ImageSize());
    EXPECT_EQ(0, std::memcmp(a->Bits(), b->Bits(), a->ImageSize()));
    EXPECT_EQ(a->datPath, b->datPath);
    EXPECT_EQ(a->histogram, b->histogram);
}

inline void ExpectSameVector(const IwVector3d& a, const IwVector3d& b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

// Every member the file holds, compared between the saved document and the one read back.
inline void ExpectSameStoredContent(const CVarnoluxDoc& a, const CVarnoluxDoc& b) {
    ASSERT_EQ(a.StyleCount, b.StyleCount);
    EXPECT_EQ(a.CurrentStyle, b.CurrentStyle);
    ExpectSameVector(a.CadViewRotation, b.CadViewRotation);
    EXPECT_EQ(a.CadViewDistance, b.CadViewDistance);
    EXPECT_EQ(a.CadViewPanX, b.CadViewPanX);
    EXPECT_EQ(a.CadViewPanY, b.CadViewPanY);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.CadViewport[i], b.CadViewport[i]);
    EXPECT_EQ(a.CadViewDepth, b.CadViewDepth);
    EXPECT_EQ(a.CadShadedMode, b.CadShadedMode);
    EXPECT_EQ(a.CadTopologyMode, b.CadTopologyMode);
    EXPECT_EQ(a.CadSurfaceMode, b.CadSurfaceMode);
    ExpectSameVector(a.CadViewCentre, b.CadViewCentre);
    EXPECT_EQ(a.CadViewZoom, b.CadViewZoom);
    EXPECT_EQ(a.CadViewQuality, b.CadViewQuality);
    for (int i = 0; i < 6; ++i)
        ExpectSameVector(a.SpareVectors[i], b.SpareVectors[i]);
    EXPECT_EQ(a.SpareFloats[0], b.SpareFloats[0]);
    EXPECT_EQ(a.SpareFloats[1], b.SpareFloats[1]);
    for (int s = 0; s < document::kSensorCount; ++s) {
        ExpectSameBitmap(a.SensorBitmaps[s], b.SensorBitmaps[s], "sensor " + std::to_string(s));
        EXPECT_EQ(a.SensorSample[s], b.SensorSample[s]);
        EXPECT_EQ(a.SensorGain[s], b.SensorGain[s]);
        EXPECT_EQ(a.SensorOffset[s], b.SensorOffset[s]);
        EXPECT_EQ(a.SensorSpare[s], b.SensorSpare[s]);
    }
    for (int style = 0; style < a.StyleCount; ++style) {
        EXPECT_EQ(a.MaskImageSensor[static_cast<size_t>(style)],
                  b.MaskImageSensor[static_cast<size_t>(style)])
            << "style " << style;
    }
    for (int s = 0; s < document::kSensorCount; ++s) {
        EXPECT_EQ(a.SensorImageLive[s], b.SensorImageLive[s]);
    }
    EXPECT_EQ(a.BitmapPanX, b.BitmapPanX);
    EXPECT_EQ(a.BitmapPanY, b.BitmapPanY);
    EXPECT_EQ(a.BitmapZoom, b.BitmapZoom);
    EXPECT_EQ(a.BitmapViewMode, b.BitmapViewMode);
    ExpectSameVector(a.ReferencePoint, b.ReferencePoint);
    EXPECT_EQ(a.CurrentSensor, b.CurrentSensor);
    EXPECT_EQ(a.EdgeTolerance, b.EdgeTolerance);
    EXPECT_EQ(a.ToolTolerance, b.ToolTolerance);
    EXPECT_EQ(a.ToolRadius, b.ToolRadius);
    EXPECT_EQ(a.xOffset, b.xOffset);
    EXPECT_EQ(a.yOffset, b.yOffset);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.skew, b.skew);
    EXPECT_EQ(a.DefectOffsetX, b.DefectOffsetX);
    EXPECT_EQ(a.DefectOffsetY, b.DefectOffsetY);
    EXPECT_EQ(a.Certified, b.Certified);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(a.matrix[i], b.matrix[i]);
        EXPECT_EQ(a.secondMatrix[i], b.secondMatrix[i]);
    }
    for (int s = 0; s < a.StyleCount; ++s) {
        SCOPED_TRACE("style " + std::to_string(s));
        EXPECT_EQ(Strings(a.BrepDataFileNames[s]), Strings(b.BrepDataFileNames[s]));
        EXPECT_EQ(Strings(a.IgesPaths[s]), Strings(b.IgesPaths[s]));
        ExpectSameBitmap(a.ToolMask[s], b.ToolMask[s], "tool mask");
        ExpectSameBitmap(a.ScannerMask[s], b.ScannerMask[s], "scanner mask");
        ExpectSameBitmap(a.ZoneBitmap[s], b.ZoneBitmap[s], "zone bitmap");
        EXPECT_EQ(a.MaskExists[s], b.MaskExists[s]);
        EXPECT_EQ(a.MaskIsOld[s], b.MaskIsOld[s]);
        EXPECT_EQ(a.MaskLinesEdited[s], b.MaskLinesEdited[s]);
        EXPECT_EQ(Values(a.ZoneSeeds3D[s]), Values(b.ZoneSeeds3D[s]));
        EXPECT_EQ(Values(a.ZoneSeeds2D[s]), Values(b.ZoneSeeds2D[s]));
        EXPECT_EQ(Values(a.BoundaryPoints[s]), Values(b.BoundaryPoints[s]));
        EXPECT_EQ(Values(a.PointsPerLine[s]), Values(b.PointsPerLine[s]));
        EXPECT_EQ(Values(a.LineStates[s]), Values(b.LineStates[s]));
        EXPECT_EQ(Values(a.LineEdgeTolerances[s]), Values(b.LineEdgeTolerances[s]));
        EXPECT_EQ(Values(a.LineToolTolerances[s]), Values(b.LineToolTolerances[s]));
        EXPECT_EQ(Values(a.CadMeshes[s]), Values(b.CadMeshes[s]));
        EXPECT_EQ(Values(a.TextureCoords[s]), Values(b.TextureCoords[s]));
    }
    for (int s = 0; s < document::kSensorCount; ++s) {
        ASSERT_EQ(a.FiducialLists[s].GetSize(), b.FiducialLists[s].GetSize());
        for (int i = 0; i < a.FiducialLists[s].GetSize(); ++i) {
            const CFeducialInfo& x = *a.FiducialLists[s][i];
            const CFeducialInfo& y = *b.FiducialLists[s][i];
            EXPECT_EQ(x.roiTopLeft, y.roiTopLeft);
            EXPECT_EQ(x.roiBottomRight, y.roiBottomRight);
            EXPECT_EQ(x.roiSize, y.roiSize);
            EXPECT_EQ(x.roiType, y.roiType);
            EXPECT_EQ(x.referenceResult, y.referenceResult);
        }
    }
    ASSERT_EQ(a.RangeWidth, b.RangeWidth);
    ASSERT_EQ(a.RangeHeight, b.RangeHeight);
    ASSERT_EQ(a.RangeImage.size(), b.RangeImage.size());
    if (!a.RangeImage.empty()) {
        EXPECT_EQ(0, std::memcmp(a.RangeImage.data(), b.RangeImage.data(),
                                 a.RangeImage.size() * sizeof(RangeSample)));
    }
}

// Two boundary lines, a zone, a two-triangle mesh and texture coordinates for one style.
inline void FillStyle(CVarnoluxDoc& doc, int s) {
    const float base = 10.0f * static_cast<float>(s + 1);
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
            doc.BoundaryPoints[s].Add(base + static_cast<float>(i * 3 + k) * 0.5f);
    doc.PointsPerLine[s].Add(2);
    doc.PointsPerLine[s].Add(3);
    doc.LineStates[s].Add(document::kLineNormal);
    doc.LineStates[s].Add(document::kLineDeleted);
    doc.LineEdgeTolerances[s].Add(-1);
    doc.LineEdgeTolerances[s].Add(40 + s);
    doc.LineToolTolerances[s].Add(90 + s);
    doc.LineToolTolerances[s].Add(-1);
    doc.ZoneSeeds2D[s].Add(12.5f);
    doc.ZoneSeeds2D[s].Add(base);
    for (int k = 0; k < 3; ++k)
        doc.ZoneSeeds3D[s].Add(base + static_cast<float>(k));
    const float mesh[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, base, 1, 0, base, 0, 1, base};
    for (float v : mesh)
        doc.CadMeshes[s].Add(v);
    for (int i = 0; i < 12; ++i)
        doc.TextureCoords[s].Add(static_cast<float>(i) / 12.0f);
    doc.MaskExists[s] = 1;
    doc.MaskIsOld[s] = s % 2;
    doc.MaskLinesEdited[s] = 1;
}

inline void AddDefect(CVarnoluxDoc& doc, float x, float y) {
    auto* record = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
    *record = QvtDefectRecord{x, y, 3.0f, 4.0f, 12.0f};
    doc.CurrentDefects.defects.Add(record);
}

} // namespace document_test
