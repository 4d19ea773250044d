// The global mask tolerances, and tool and scanner masks loaded from and saved to BMP files.
#include "FileNames.h"
#include "document/AtomicFile.h"
#include "document/ProgramSettings.h"
#include "document/VarnoluxDoc.h"

#include "afx/CFile.h"
#include "afx/Exceptions.h"
#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"
#include "afx/UiServices.h"

#include <cstdlib>
#include <memory>

using namespace document;

namespace {

// The settings and texts of one of the two mask files.
struct MaskFileKind {
    const char* pathSetting;
    const char* nameSetting;
    const char* loadTitle;
    const char* saveTitle;
    const char* pattern;
    std::uint8_t areaValue; // the value of the mask's area; everything else is 0
};

constexpr MaskFileKind kToolFile{"BMPToolPathName",        "BMPToolFileName", "Load Tool Mask (White)",
                                 "Save Tool Mask (White)", "MaskTool*.bmp",   255};
constexpr MaskFileKind kScannerFile{"BMPScanPathName",          "BMPScanFileName", "Load Scanner Mask (Grey)",
                                    "Save Scanner Mask (Grey)", "MaskScan*.bmp",   127};

afx::FileChoice MaskFileChoice(const MaskFileKind& kind, const char* title, const CString& name) {
    afx::FileChoice choice;
    choice.title = title;
    choice.filter.Format("Bitmap File (%s)", kind.pattern);
    choice.defaultExtension = ".bmp";
    choice.initialFolder =
        afx::Profile().GetProfileString(afx::kProfileSection, kind.pathSetting, afx::StartupFolder());
    choice.initialName = name;
    return choice;
}

void RememberMaskFile(const MaskFileKind& kind, const CString& path) {
    afx::ProfileSettings& profile = afx::Profile();
    profile.WriteProfileString(afx::kProfileSection, kind.pathSetting, path);
    profile.WriteProfileString(afx::kProfileSection, kind.nameSetting, FileNameOf(path));
}

// Why a bitmap read from a file cannot be the mask; empty when it can.
CString MaskFileFault(const CDib& dib, imaging::DibSize expected, std::uint8_t areaValue) {
    CString reason;
    if (dib.BitCount() != 8) {
        reason.Format("it has %d bits per pixel; a mask has 8.", dib.BitCount());
        return reason;
    }
    const imaging::DibSize size = dib.GetDimensions();
    if (size != expected) {
        reason.Format("it is %d x %d pixels; the masks of this sensor image are %d x %d.", size.cx, size.cy,
                      expected.cx, expected.cy);
        return reason;
    }
    for (int y = 0; y < size.cy; ++y) {
        const std::uint8_t* p = dib.Bits() + static_cast<std::size_t>(size.cy - 1 - y) * dib.RowStride();
        for (int x = 0; x < size.cx; ++x)
            if (p[x] != 0 && p[x] != areaValue) {
                reason.Format("its pixel %d, %d (from the top left) holds %d; this mask holds only 0 and %d.",
                              x, y, p[x], areaValue);
                return reason;
            }
    }
    return reason;
}

void RefuseMaskFile(const CString& path, const CString& reason) {
    CString text;
    text.Format("The mask was not loaded from %s:\n%s", path.GetString(), reason.GetString());
    AfxMessageBox(text, MB_ICONERROR);
}

// Reads the value as a number and holds it within the range, telling the operator when it does.
int BoundedTolerance(const CString& typed, const char* what) {
    int value = std::atoi(typed.GetString());
    CString text;
    if (value < kMinTolerance) {
        text.Format("%s minimum is %d. Setting to %d now.", what, kMinTolerance, kMinTolerance);
        value = kMinTolerance;
    } else if (value > kMaxTolerance) {
        // Widths beyond this are not drawn in one piece by a mask of at most 8,000,000 pixels.
        CString name(what);
        name.Replace("tollerance", "tolerance");
        text.Format("%s maximum is %d. Setting to %d now.", name.GetString(), kMaxTolerance, kMaxTolerance);
        value = kMaxTolerance;
    }
    if (!text.IsEmpty())
        AfxMessageBox(text, MB_USERICON);
    return value;
}

} // namespace

void CVarnoluxDoc::ApplyMaskProperties(const CString& edge, const CString& tool, const CString& radius) {
    const int shown[3] = {EdgeTolerance, ToolTolerance, ToolRadius};
    EdgeTolerance = BoundedTolerance(edge, "Scanner tollerance");
    ToolTolerance = BoundedTolerance(tool, "Tool tollerance");
    ToolRadius = BoundedTolerance(radius, "Tool radius");
    document::kMaskEdgeToleranceSetting.Write(EdgeTolerance);
    document::kMaskToolToleranceSetting.Write(ToolTolerance);
    document::kMaskToolRadiusSetting.Write(ToolRadius);
    SetModifiedFlag(TRUE);
    if (shown[0] != EdgeTolerance || shown[1] != ToolTolerance || shown[2] != ToolRadius) {
        // The masks were made with the old widths.
        MaskIsOld[CurrentStyle] = 1;
        Uncertify();
    }
}

bool CVarnoluxDoc::LoadMaskBitmap(bool tool) {
    if (RefuseWhileMaskWork())
        return false;
    const MaskFileKind& kind = tool ? kToolFile : kScannerFile;
    const CString name = afx::Profile().GetProfileString(afx::kProfileSection, kind.nameSetting, "");
    const std::optional<CString> path = afx::Ui().ChooseOpenFile(MaskFileChoice(kind, kind.loadTitle, name));
    if (!path)
        return false;
    RememberMaskFile(kind, *path);

    const int style = CurrentStyle;
    bool loaded = false;
    auto dib = std::make_unique<CDib>();
    CFile file;
    CFileException error;
    if (!file.Open(*path, CFile::modeRead, &error)) {
        RefuseMaskFile(*path, error.GetErrorMessage());
    } else if (!dib->ReadBmp(&file)) {
        RefuseMaskFile(*path, "it is not a bitmap file that can be read.");
    } else if (const CString fault = MaskFileFault(*dib, MaskSizeForSensor(), kind.areaValue);
               !fault.IsEmpty()) {
        RefuseMaskFile(*path, fault);
    } else {
        CDib*& mask = tool ? ToolMask[style] : ScannerMask[style];
        delete mask;
        mask = dib.release();
        mask->MakePalette();
        // The file was checked against the shown sensor's image.
        MaskImageSensor[static_cast<std::size_t>(style)] = CurrentSensor;
        MaskViewDirty[style] = 1;
        SetModifiedFlag(TRUE);
        InvalidateMaskViews();
        loaded = true;
    }
    Uncertify();
    MaskIsOld[style] = 1;
    return loaded;
}

bool CVarnoluxDoc::SaveMaskBitmap(bool tool) {
    if (RefuseWhileMaskWork())
        return false;
    const MaskFileKind& kind = tool ? kToolFile : kScannerFile;
    const std::optional<CString> path =
        afx::Ui().ChooseSaveFile(MaskFileChoice(kind, kind.saveTitle, kind.pattern));
    if (!path)
        return false;
    RememberMaskFile(kind, *path);
    const CDib* mask = tool ? ToolMask[CurrentStyle] : ScannerMask[CurrentStyle];
    if (mask == nullptr)
        return false;
    try {
        // WriteBmp tells the operator when it fails; an earlier file at the path then stays.
        return WriteFileAtomically(*path, [mask](CFile& file) { return mask->WriteBmp(&file) != 0; });
    } catch (const CFileException&) {
        CString text;
        text.Format("Error creating file %s", FileNameOf(*path).GetString());
        AfxMessageBox(text, MB_ICONERROR);
        return false;
    }
}
