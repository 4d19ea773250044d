// The document file's content: every stored member in file order, and the steps after a load.

#include "document/DocumentFile.h"
#include "document/VarnoluxDoc.h"

#include "afx/CArchive.h"
#include "afx/CFile.h"
#include "afx/NativePath.h"
#include "afx/UiServices.h"
#include "geometry/OctTree.h"
#include "kit/IwBrep.h"
#include "kit/IwBrepData.h"
#include "kit/IwFileFormat.h"
#include "kit/IwStatus.h"

#include "qvtlink/QvtLink.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_set>

using namespace document;

namespace {

static_assert(sizeof(RangeSample) == 36, "a range sample is stored as 8 floats and one 32-bit int");
static_assert(std::endian::native == std::endian::little, "the file is little-endian");

// Set while any document reads or writes its content.
bool serializing = false;

class SerializeGuard {
public:
    SerializeGuard() {
        if (serializing)
            throw DocumentFileError(
                "Another document is being read or saved. Try again when it has finished.");
        serializing = true;
    }
    ~SerializeGuard() { serializing = false; }
    SerializeGuard(const SerializeGuard&) = delete;
    SerializeGuard& operator=(const SerializeGuard&) = delete;
};

[[noreturn]] void Refuse(CArchive& ar, const char* reason) {
    CString text;
    text.Format("\"%s\" is not a valid repair file: %s.", ar.GetFile()->GetFilePath().GetString(), reason);
    throw DocumentFileError(text);
}

// Each sensor's first spare int records the styles whose masks were made from its image: bit n for style
// n. Files without the record hold 0 there; a style that no sensor, or more than one, claims stays
// unknown (CVarnoluxDoc::MaskSensor then goes by the masks' size).
std::int32_t MaskStylesOfSensor(const CVarnoluxDoc& d, int sensor) {
    std::uint32_t bits = 0;
    for (int style = 0; style < d.StyleCount; ++style)
        if (d.MaskImageSensor[static_cast<std::size_t>(style)] == sensor)
            bits |= 1u << style;
    return static_cast<std::int32_t>(bits);
}

void SetMaskImageSensors(CVarnoluxDoc& d, const std::array<std::int32_t, kSensorCount>& stylesOfSensor) {
    for (int style = 0; style < d.StyleCount; ++style) {
        int& recorded = d.MaskImageSensor[static_cast<std::size_t>(style)];
        recorded = -1;
        for (int sensor = 0; sensor < kSensorCount; ++sensor) {
            if ((static_cast<std::uint32_t>(stylesOfSensor[static_cast<std::size_t>(sensor)]) >> style &
                 1u) == 0)
                continue;
            if (recorded != -1) {
                recorded = -1;
                break;
            }
            recorded = sensor;
        }
    }
}

void Exchange(CArchive& ar, IwVector3d& v) {
    if (ar.IsStoring())
        ar << v.x << v.y << v.z;
    else
        ar >> v.x >> v.y >> v.z;
}

void WriteRaw(CArchive& ar, const void* data, std::size_t size) {
    auto* bytes = static_cast<const BYTE*>(data);
    while (size > 0) {
        const UINT chunk = static_cast<UINT>(std::min<std::size_t>(size, 1u << 30));
        ar.Write(bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
}

void ReadRaw(CArchive& ar, void* data, std::size_t size) {
    auto* bytes = static_cast<BYTE*>(data);
    while (size > 0) {
        const UINT chunk = static_cast<UINT>(std::min<std::size_t>(size, 1u << 30));
        ar.ReadExact(bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
}

// ---------------------------------------------------------------------------------------------
// Storing

// A style's zone seeds, boundary lines and mesh, in file order; the archive's direction decides.
void SerializeStyleArrays(CVarnoluxDoc& d, int s, CArchive& ar) {
    d.ZoneSeeds3D[s].Serialize(ar);
    d.ZoneSeeds2D[s].Serialize(ar);
    d.BoundaryPoints[s].Serialize(ar);
    d.PointsPerLine[s].Serialize(ar);
    d.LineStates[s].Serialize(ar);
    d.LineEdgeTolerances[s].Serialize(ar);
    d.LineToolTolerances[s].Serialize(ar);
    d.CadMeshes[s].Serialize(ar);
    if (ar.IsLoading())
        d.BoundaryLinesChanged();
}

void StoreDocument(CVarnoluxDoc& d, CArchive& ar) {
    if (d.StyleCount < 1 || d.StyleCount > kMaxBodyStyles || d.CurrentStyle < 0 ||
        d.CurrentStyle >= d.StyleCount)
        throw DocumentFileError("The document's body styles are out of range; it cannot be saved.");
    if (d.RangeWidth < 0 || d.RangeHeight < 0 ||
        d.RangeImage.size() !=
            static_cast<std::size_t>(d.RangeWidth) * static_cast<std::size_t>(d.RangeHeight))
        throw DocumentFileError("The document's range image does not match its size; it cannot be saved.");
    const int styles = d.StyleCount;

    ar << d.StyleCount << d.CurrentStyle;
    for (int s = 0; s < styles; ++s) {
        d.BrepDataFileNames[s].Serialize(ar);
        d.IgesPaths[s].Serialize(ar);
    }
    ar << kFileVersionMajor << kFileVersionMinor;

    Exchange(ar, d.CadViewRotation);
    ar << d.CadViewDistance << d.CadViewPanX << d.CadViewPanY;
    for (float v : d.CadViewport)
        ar << v;
    ar << d.CadViewDepth << d.CadShadedMode << d.CadTopologyMode << d.CadSurfaceMode;
    Exchange(ar, d.CadViewCentre);
    ar << d.CadViewZoom << d.CadViewQuality;
    for (IwVector3d& v : d.SpareVectors)
        Exchange(ar, v);
    ar << d.SpareFloats[0] << d.SpareFloats[1];

    for (int s = 0; s < kSensorCount; ++s) {
        ar << static_cast<const CObject*>(d.SensorBitmaps[s]);
        ar << d.SensorSample[s] << d.SensorGain[s] << d.SensorOffset[s];
        ar << MaskStylesOfSensor(d, s);
        for (std::size_t i = 1; i < d.SensorSpare[s].size(); ++i)
            ar << d.SensorSpare[s][i];
        ar << d.SensorImageLive[s];
    }
    for (int s = 0; s < styles; ++s)
        ar << static_cast<const CObject*>(d.ToolMask[s]) << static_cast<const CObject*>(d.ScannerMask[s])
           << static_cast<const CObject*>(d.ZoneBitmap[s]);

    ar << d.BitmapPanX << d.BitmapPanY << d.BitmapZoom << static_cast<std::int32_t>(d.BitmapViewMode);
    ar << d.RangeWidth << d.RangeHeight;
    Exchange(ar, d.ReferencePoint);
    ar << d.CurrentSensor;
    for (int s = 0; s < styles; ++s)
        ar << d.MaskExists[s];
    ar << d.EdgeTolerance << d.ToolTolerance << d.ToolRadius;
    ar << d.xOffset << d.yOffset << d.scale << d.skew;
    ar << d.DefectOffsetX << d.DefectOffsetY;
    for (int s = 0; s < styles; ++s)
        ar << d.MaskIsOld[s] << d.MaskLinesEdited[s];
    ar << d.Certified;

    ar << static_cast<std::int32_t>(d.CurrentDefects.defects.GetSize());
    for (void* p : d.CurrentDefects.defects) {
        const auto* defect = static_cast<const QvtDefectRecord*>(p);
        ar << defect->X << defect->Y << defect->XExtent << defect->YExtent << defect->Area;
    }

    for (int s = 0; s < styles; ++s) {
        SerializeStyleArrays(d, s, ar);
        ar << d.TextureStale[s];
        d.TextureCoords[s].Serialize(ar);
        d.TextureCoords[s].Serialize(ar);
    }

    for (int i = 0; i < 16; ++i)
        ar << d.matrix[i] << d.secondMatrix[i];

    WriteRaw(ar, d.RangeImage.data(), d.RangeImage.size() * sizeof(RangeSample));

    for (int s = 0; s < kSensorCount; ++s) {
        CArray<CFeducialInfo*, CFeducialInfo*>& list = d.FiducialLists[s];
        for (CFeducialInfo* info : list)
            if (info == nullptr)
                throw DocumentFileError(
                    "A fiducial list holds an empty entry; the document cannot be saved.");
        ar << static_cast<std::int32_t>(list.GetSize());
        for (CFeducialInfo* info : list)
            info->Serialize(ar);
    }
}

// ---------------------------------------------------------------------------------------------
// Loading

// The B-rep data files the styles name, each made into a B-rep. A file that cannot be read, or whose
// data make no B-rep, is reported through the kit, told to the operator with its reason, and skipped.
void ReadBrepDataFiles(CVarnoluxDoc& d) {
    if (KitContext == nullptr)
        return;
    const auto refuse = [](const CString& name, const std::string& why) {
        CString text;
        text.Format("The B-rep data file %s is refused: %s", afx::NativePath(name).GetString(), why.c_str());
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    };
    for (int s = 0; s < d.StyleCount; ++s)
        for (const CString& name : d.BrepDataFileNames[s]) {
            IwBrepData* data = nullptr;
            std::string why;
            const IwStatus status =
                IwBrepData::ReadFromFile(*KitContext, afx::NativePath(name).GetString(), data,
                                         IwFileType_Text, IW_FILE_VERSION_INITIAL, nullptr, &why);
            if (status != IW_SUCCESS) {
                delete data;
                iwos_ErrorMessage(status, __FILE__, __LINE__, name.GetString());
                refuse(name, why);
                continue;
            }
            auto brep = std::make_unique<IwBrep>(*KitContext);
            if (brep->MakeTopologyFromData(*data) != IW_SUCCESS) {
                delete data;
                refuse(name, "its data make no valid B-rep");
                continue;
            }
            d.BrepDataObjects[s].Add(data);
            d.BrepDataBreps[s].Add(brep.release());
        }
}

// Reads one bitmap reference. Each object belongs to exactly one member: a file that refers to an
// object a second time is refused.
CDib* ReadBitmap(CArchive& ar, std::unordered_set<const CObject*>& seen) {
    CDib* dib = nullptr;
    ar >> dib;
    if (dib != nullptr && !seen.insert(dib).second)
        Refuse(ar, "a bitmap is stored for two members");
    return dib;
}

void ReplaceBitmap(CDib*& member, CDib* loaded) {
    delete member;
    member = loaded;
}

// The boundary-line, zone and mesh arrays of one style must fit together before anything indexes them.
void CheckStyleArrays(CVarnoluxDoc& d, int s, CArchive& ar) {
    const int lines = d.PointsPerLine[s].GetSize();
    if (d.LineStates[s].GetSize() != lines || d.LineEdgeTolerances[s].GetSize() != lines ||
        d.LineToolTolerances[s].GetSize() != lines)
        Refuse(ar, "the boundary-line tables of a body style differ in length");
    std::int64_t points = 0;
    for (std::int32_t n : d.PointsPerLine[s]) {
        if (n < 0)
            Refuse(ar, "a boundary line has a negative point count");
        points += n;
    }
    if (points * 3 != d.BoundaryPoints[s].GetSize())
        Refuse(ar, "the boundary points do not match the lines' point counts");
    if (d.CadMeshes[s].GetSize() % 9 != 0)
        Refuse(ar, "a mesh holds a partial triangle");
    if (d.ZoneSeeds2D[s].GetSize() % 2 != 0 || d.ZoneSeeds3D[s].GetSize() % 3 != 0)
        Refuse(ar, "a zone seed is incomplete");
}

// The progress bar of a load: the bytes read so far, with each body's octree build counted as many
// units again as its mesh's bytes; the part of the file not read yet is counted as mesh (an upper
// bound), so the bar only moves forward and ends at 100.
class LoadProgress {
public:
    explicit LoadProgress(CArchive& ar) : ar_(ar), fileBytes_(ar.BytesRemaining()) { Show(); }
    void MeshRead(std::uint64_t bytes) { meshBytes_ += bytes; }
    void OctreeBuilt(std::uint64_t bytes) { builtBytes_ += bytes; }
    void Show() {
        const std::uint64_t read = fileBytes_ - std::min(fileBytes_, ar_.BytesRemaining());
        const double total = double(fileBytes_) + double(meshBytes_) + double(fileBytes_ - read);
        window_.SetPos(total > 0 ? static_cast<int>(100.0 * double(read + builtBytes_) / total) : 100);
    }

private:
    CArchive& ar_;
    const std::uint64_t fileBytes_;
    std::uint64_t meshBytes_ = 0;
    std::uint64_t builtBytes_ = 0;
    afx::ProgressWindow window_;
};

void LoadDocument(CVarnoluxDoc& d, CArchive& ar) {
    LoadProgress progress(ar);
    std::int32_t styles = 0;
    std::int32_t current = 0;
    ar >> styles >> current;
    if (styles < 1 || styles > kMaxBodyStyles)
        Refuse(ar, "its body-style count is outside 1 to 10");
    if (current < 0 || current >= styles)
        Refuse(ar, "its current body style does not exist");
    d.StyleCount = styles;
    d.CurrentStyle = current;
    for (int s = 0; s < styles; ++s) {
        d.BrepDataFileNames[s].Serialize(ar);
        d.IgesPaths[s].Serialize(ar);
    }

    std::int32_t major = 0;
    std::int32_t minor = 0;
    ar >> major >> minor;
    if (major != kFileVersionMajor || minor != kFileVersionMinor) {
        CString text;
        text.Format("Unable to read file with version %d.%d.  The current version of Varnolux is %d.%d\n"
                    "Would you like to attempt a read anyway (at your own risk!)?",
                    major, minor, kFileVersionMajor, kFileVersionMinor);
        if (AfxMessageBox(text, MB_YESNO | MB_ICONERROR) != IDYES)
            throw DocumentReadDeclined();
    }

    Exchange(ar, d.CadViewRotation);
    ar >> d.CadViewDistance >> d.CadViewPanX >> d.CadViewPanY;
    for (float& v : d.CadViewport)
        ar >> v;
    ar >> d.CadViewDepth >> d.CadShadedMode >> d.CadTopologyMode >> d.CadSurfaceMode;
    Exchange(ar, d.CadViewCentre);
    ar >> d.CadViewZoom >> d.CadViewQuality;
    for (IwVector3d& v : d.SpareVectors)
        Exchange(ar, v);
    ar >> d.SpareFloats[0] >> d.SpareFloats[1];

    std::unordered_set<const CObject*> seen;
    std::array<std::int32_t, kSensorCount> maskStyles{};
    for (int s = 0; s < kSensorCount; ++s) {
        ReplaceBitmap(d.SensorBitmaps[s], ReadBitmap(ar, seen));
        ar >> d.SensorSample[s] >> d.SensorGain[s] >> d.SensorOffset[s];
        ar >> maskStyles[static_cast<std::size_t>(s)];
        d.SensorSpare[s][0] = 0;
        for (std::size_t i = 1; i < d.SensorSpare[s].size(); ++i)
            ar >> d.SensorSpare[s][i];
        ar >> d.SensorImageLive[s];
        progress.Show();
    }
    SetMaskImageSensors(d, maskStyles);
    for (int s = 0; s < styles; ++s) {
        ReplaceBitmap(d.ToolMask[s], ReadBitmap(ar, seen));
        ReplaceBitmap(d.ScannerMask[s], ReadBitmap(ar, seen));
        ReplaceBitmap(d.ZoneBitmap[s], ReadBitmap(ar, seen));
        progress.Show();
    }

    std::int32_t viewMode = 0;
    ar >> d.BitmapPanX >> d.BitmapPanY >> d.BitmapZoom >> viewMode;
    d.BitmapViewMode = static_cast<BitmapDisplayMode>(viewMode);
    std::int32_t width = 0;
    std::int32_t height = 0;
    ar >> width >> height;
    if (width < 0 || height < 0)
        Refuse(ar, "its range image has a negative size");
    Exchange(ar, d.ReferencePoint);
    ar >> d.CurrentSensor;
    if (d.CurrentSensor < 0 || d.CurrentSensor >= kSensorCount)
        Refuse(ar, "its current sensor does not exist");
    for (int s = 0; s < styles; ++s)
        ar >> d.MaskExists[s];
    ar >> d.EdgeTolerance >> d.ToolTolerance >> d.ToolRadius;
    ar >> d.xOffset >> d.yOffset >> d.scale >> d.skew;
    ar >> d.DefectOffsetX >> d.DefectOffsetY;
    for (int s = 0; s < styles; ++s)
        ar >> d.MaskIsOld[s] >> d.MaskLinesEdited[s];
    ar >> d.Certified;

    // The stored defects are read past: a loaded document has no current defects.
    d.FreeDefects();
    std::int32_t defects = 0;
    ar >> defects;
    if (defects < 0 || static_cast<std::uint64_t>(defects) * 5 * sizeof(float) > ar.BytesRemaining())
        Refuse(ar, "its defect count does not fit the file");
    for (std::int32_t i = 0; i < defects; ++i) {
        QvtDefectRecord record{};
        ar >> record.X >> record.Y >> record.XExtent >> record.YExtent >> record.Area;
    }

    for (int s = 0; s < styles; ++s) {
        SerializeStyleArrays(d, s, ar);
        CheckStyleArrays(d, s, ar);
        const std::uint64_t meshBytes = std::uint64_t(d.CadMeshes[s].GetSize()) * sizeof(float);
        progress.MeshRead(meshBytes);
        progress.Show();
        d.CadDisplayLists[s] = kNoDisplayList;
        d.CadTextureNames[s] = kNoTexture;
        d.TextureStale[s] = 1;
        OctTree::Delete(d.OctreeRoots[s]);
        d.OctreeRoots[s] = nullptr;
        d.OctreeRoots[s] = OctTree::Build(d.CadMeshes[s].GetData(), d.CadMeshes[s].GetSize());
        progress.OctreeBuilt(meshBytes);
        progress.Show();
        std::int32_t storedTextureFlag = 0; // the texture is always rebuilt after a load
        ar >> storedTextureFlag;
        d.TextureCoords[s].Serialize(ar);
        d.TextureCoords[s].Serialize(ar);
    }

    for (int s = 1; s < styles; ++s)
        for (CVarnoluxDoc::PerStyle<CDib*>* table :
             {&d.ToolLineBitmap, &d.ToolFillBitmap, &d.ToolMask, &d.EdgeLineBitmap, &d.ScannerFillBitmap,
              &d.ScannerMask, &d.ZoneBitmap})
            if ((*table)[s] == nullptr)
                (*table)[s] = MakeDocumentBitmap();

    for (int i = 0; i < 16; ++i)
        ar >> d.matrix[i] >> d.secondMatrix[i];
    d.forward.SetMatrix(d.matrix);
    d.inverse.Invert(d.forward);

    const std::uint64_t samples = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (samples > ar.BytesRemaining() / sizeof(RangeSample))
        Refuse(ar, "its range image does not fit the file");
    std::vector<RangeSample> range(static_cast<std::size_t>(samples));
    ReadRaw(ar, range.data(), range.size() * sizeof(RangeSample));
    d.RangeImage = std::move(range);
    d.RangeWidth = width;
    d.RangeHeight = height;
    progress.Show();

    for (int s = 0; s < kSensorCount; ++s) {
        std::int32_t fiducials = 0;
        ar >> fiducials;
        if (fiducials < 0)
            Refuse(ar, "a fiducial count is negative");
        if (static_cast<std::uint64_t>(fiducials) > ar.BytesRemaining())
            Refuse(ar, "a fiducial count does not fit the file");
        for (std::int32_t i = 0; i < fiducials; ++i) {
            auto info = std::make_unique<CFeducialInfo>();
            try {
                info->Serialize(ar); // runs the record's pipeline
            } catch (const imaging::FiducialDataError& e) {
                Refuse(ar, e.Reason().c_str());
            }
            if (d.SensorBitmaps[s] != nullptr)
                d.SensorBitmaps[s]->CopyRoiToImage8(info->background.get(), info->roiTopLeft.x,
                                                    info->roiTopLeft.y, info->roiBottomRight.x,
                                                    info->roiBottomRight.y);
            d.FiducialLists[s].Add(info.release());
        }
    }

    progress.Show();
    ReadBrepDataFiles(d);
    d.CadLoaded = 1;
    d.CadOverlayStale = 1;
    d.GetBoundaryLinesExtent(d.CadExtent);
    d.CadExtent.ComputeSphereBound(d.CadSphereCentre, d.CadSphereRadius);
}

} // namespace

void CVarnoluxDoc::Serialize(CArchive& ar) {
    SerializeGuard guard;
    if (ar.IsStoring()) {
        // The sensor images are written without the fiducial pictures, which go back on afterwards,
        // also when the store fails.
        RestoreFiducialBackgrounds();
        struct Repaint {
            CVarnoluxDoc& d;
            ~Repaint() { d.PaintFiducialImages(); }
        } repaint{*this};
        // A stored vehicle that the database tools show is not the document's: its own data are
        // written, and the vehicle is shown again afterwards.
        ExchangeOwnVehicleData();
        struct ShowVehicleAgain {
            CVarnoluxDoc& d;
            ~ShowVehicleAgain() { d.ExchangeOwnVehicleData(); }
        } showVehicleAgain{*this};
        StoreDocument(*this, ar);
    } else {
        LoadDocument(*this, ar);
        PaintFiducialImages();
    }
}
