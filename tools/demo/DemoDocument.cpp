#include "DemoDocument.h"

#include "SensorImage.h"
#include "demo/BodyStyles.h"

#include "document/DocumentDialogs.h"
#include "document/DocumentFile.h"
#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"

#include "afx/SilentUiServices.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <stdexcept>

namespace demo {

namespace fs = std::filesystem;

namespace {

// Message boxes are answered with their default button; errors are kept to be reported. File
// choices are answered from a queue.
class DemoUi : public afx::SilentUiServices {
public:
    int MessageBox(const CString& text, const CString&, UINT type) override {
        if ((type & MB_ICONMASK) == MB_ICONERROR)
            errors.emplace_back(text.GetString());
        return afx::DefaultAnswer(type);
    }
    std::optional<CString> ChooseOpenFile(const afx::FileChoice&) override {
        if (files.empty())
            return std::nullopt;
        CString path(files.front().c_str());
        files.pop_front();
        return path;
    }

    std::deque<std::string> files;
    std::vector<std::string> errors;
};

// The certification dialog, typing the installation's password.
class DemoDialogs : public document::DocumentDialogs {
public:
    explicit DemoDialogs(std::string password) : password_(std::move(password)) {}
    int RunLoadDat(document::LoadDatChoices&) override { return IDCANCEL; }
    std::unique_ptr<document::ModelessDialog> CreateSetupDialog(CVarnoluxDoc&) override { return nullptr; }
    bool OpenView(DocumentViewKind) override { return false; }
    int RunCalibrationCertification(const std::function<bool(const CString&)>& acceptPassword) override {
        return acceptPassword(CString(password_.c_str())) ? IDOK : IDCANCEL;
    }

private:
    std::string password_;
};

void Require(bool condition, const std::string& what, const DemoUi& ui) {
    if (condition)
        return;
    std::string text = what;
    for (const std::string& error : ui.errors)
        text += "\n  " + error;
    throw std::runtime_error(text);
}

// The calibration: the sensor looks across the car (along y) and sees it side on, the body centred
// in the image at kPixelsPerMillimetre.
void Calibrate(CVarnoluxDoc& doc) {
    doc.ResetCalibration();
    doc.scale = kPixelsPerMillimetre;
    doc.xOffset = 0;
    doc.yOffset = 0;
    const IwExtent3d& extent = doc.CadExtent;
    double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
    for (int corner = 0; corner < 8; ++corner) {
        const float cad[3] = {static_cast<float>(corner & 1 ? extent.GetMax().x : extent.GetMin().x),
                              static_cast<float>(corner & 2 ? extent.GetMax().y : extent.GetMin().y),
                              static_cast<float>(corner & 4 ? extent.GetMax().z : extent.GetMin().z)};
        float image[3];
        doc.CadToBitmap(cad, image);
        for (int a = 0; a < 2; ++a) {
            low[a] = std::min(low[a], double(image[a]));
            high[a] = std::max(high[a], double(image[a]));
        }
    }
    doc.xOffset = static_cast<int>(std::lround((kImageWidth - (low[0] + high[0])) / 2.0));
    doc.yOffset = static_cast<int>(std::lround((kImageHeight - (low[1] + high[1])) / 2.0));
    doc.ResetCalibrationPending = 0;
}

// Where the zone of a style is seeded: the middle of the doors, between the wheel arches, half way
// between sill and shoulder. In mask pixels, row counted from the bottom.
std::pair<int, int> DoorSeed(CVarnoluxDoc& doc, const BodyStyleShape& style) {
    const BodySection& middle = style.sections[style.sections.size() / 2];
    const float cad[3] = {static_cast<float>((style.arches.front().x + style.arches.back().x) / 2.0),
                          static_cast<float>(-middle.shoulderHalfWidth),
                          static_cast<float>((middle.sillZ + middle.shoulderZ) / 2.0)};
    float image[3];
    doc.CadToBitmap(cad, image);
    doc.ComputeMaskScale();
    const int height = doc.ToolMask[doc.CurrentStyle]->Height();
    return {static_cast<int>(image[0] * doc.MaskScale), height - static_cast<int>(image[1] * doc.MaskScale)};
}

// The view the CAD window opens with: the body side on, as the sensor sees it (looking along +y, x to
// the right, z up), centred, its length filling most of a window about 800 pixels wide.
void StoreSideView(CVarnoluxDoc& doc) {
    IwExtent3d extent;
    if (!doc.GetBoundaryLinesExtent(extent))
        return;
    constexpr double kWindowWidth = 800.0;
    const IwVector3d span = extent.GetMax() - extent.GetMin();
    doc.CadViewRotation = IwVector3d(-90.0, 0.0, 0.0);
    doc.CadViewCentre = (extent.GetMax() + extent.GetMin()) * 0.5;
    doc.CadViewPanX = 0.0f;
    doc.CadViewPanY = 0.0f;
    // One window pixel spans 2 / zoom millimetres.
    doc.CadViewZoom = static_cast<float>(2.0 * 0.9 * kWindowWidth / std::max(span.x, 1.0));
}

void PutImage(CVarnoluxDoc& doc, const GreyImage& image) {
    CDib*& bitmap = doc.SensorBitmaps[0];
    for (int row = 0; row < image.height; ++row)
        for (int x = 0; x < image.width; ++x)
            bitmap->Bits()[static_cast<size_t>(image.height - 1 - row) * image.width + x] = image.At(x, row);
    doc.SensorImageLive[0] = 1;
}

qvtsim::Image ServedImage(const GreyImage& image) {
    return {static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), 1,
            std::string(image.pixels.begin(), image.pixels.end())};
}

// A fiducial on the mark, its set point taken from the image the simulator serves.
void AddFiducial(CVarnoluxDoc& doc, const GreyImage& served, int left, int top, int side, std::ostream& log) {
    qvtsim::Simulator simulator;
    simulator.SetImage(ServedImage(served));
    QvtLinkConfig config;
    QvtLinkGetConfig(&config);
    config.port = simulator.Port();
    QvtLinkSetConfig(&config);
    InstallRegionFetchConnect();

    // The region around the mark, a margin of 4 pixels; the record keeps bitmap rows (from the bottom).
    const int roi = side + 8;
    const int bottom = kImageHeight - (top - 4 + roi);
    auto* fiducial = new CFeducialInfo(roi, roi, left - 4, bottom, left - 4 + roi + 1, bottom + roi + 1);
    fiducial->sensor = 0;
    fiducial->direction = 0;
    fiducial->activeValidation = 1;
    fiducial->offsetTriggerError = 1;
    doc.FiducialLists[0].Add(fiducial);
    const int outcome = doc.TestFiducials(TRUE);
    if (QVTIsConnected())
        QVTClose();
    if (outcome != 1)
        throw std::runtime_error("the demo's fiducial does not find its mark (result " +
                                 std::to_string(fiducial->result) + ")");
    log << "Fiducial on sensor 0: edge at " << fiducial->result << '\n';
}

} // namespace

void BuildDemoDocument(const DemoLayout& layout, const std::vector<fs::path>& igesFiles,
                       const std::string& password, std::ostream& log) {
    auto ui = std::make_shared<DemoUi>();
    afx::SetUi(ui);
    document::SetDocumentDialogs(std::make_shared<DemoDialogs>(password));
    struct Restore {
        ~Restore() {
            document::SetDocumentDialogs(nullptr);
            afx::SetUi(nullptr);
        }
    } restore;

    auto doc = std::make_unique<CVarnoluxDoc>();
    const auto& styles = DemoBodyStyles();
    for (size_t s = 0; s < igesFiles.size(); ++s) {
        if (s > 0)
            doc->OnNewEmptyBodyStyle();
        ui->files.push_back(igesFiles[s].string());
        doc->OnReadIgsDataFile();
        Require(doc->CadBreps[s].GetSize() > 0 && doc->OctreeRoots[s] != nullptr,
                "the body style " + igesFiles[s].string() + " cannot be read", *ui);
    }

    doc->CurrentStyle = 0;
    doc->CurrentSensor = 0;
    delete doc->SensorBitmaps[0];
    doc->SensorBitmaps[0] = new CDib(kImageWidth, kImageHeight, 8);
    doc->SensorBitmaps[0]->CreateSection();
    doc->SensorBitmaps[0]->MakePalette();
    Calibrate(*doc);

    log << "Sensor images " << kImageWidth << " x " << kImageHeight
        << " rendered through the calibration, one a body style and one of every body\n";
    constexpr int kMarkSide = 24;
    const int markLeft = 16, markTop = kImageHeight - 16 - kMarkSide;
    // The simulator serves each vehicle the image of its own body. The CAD view cuts every style's
    // texture from the document's image: that image shows every body, each pixel from the first style
    // that it shows, so that no style's texture takes the background where another style has ended.
    std::vector<GreyImage> styleImages;
    for (size_t s = 0; s < igesFiles.size(); ++s) {
        doc->CurrentStyle = static_cast<int>(s);
        styleImages.push_back(RenderBody(*doc, kImageWidth, kImageHeight));
    }
    doc->CurrentStyle = 0;
    GreyImage image = EveryBody(styleImages);
    PaintFiducialMark(image, markLeft, markTop, kMarkSide);
    for (size_t s = 0; s < igesFiles.size(); ++s) {
        PaintFiducialMark(styleImages[s], markLeft, markTop, kMarkSide);
        WritePgm(styleImages[s], layout.StyleSensorImage(styles[s].number));
    }
    const GreyImage area = PixelsOnEveryStyle(*doc, kImageWidth, kImageHeight, 6);
    PutImage(*doc, image);
    WritePgm(image, layout.SensorImage());
    WritePgm(area, layout.DefectArea());

    // The boundary lines after the images: every ray cast measures the lines' extent.
    for (size_t s = 0; s < igesFiles.size(); ++s) {
        doc->CurrentStyle = static_cast<int>(s);
        doc->CaptureBoundaryLines();
        Require(doc->PointsPerLine[s].GetSize() > 0, "no boundary lines in " + igesFiles[s].string(), *ui);
        log << "Style " << styles[s].number << ": " << doc->CadBreps[s].GetSize() << " surfaces, "
            << doc->PointsPerLine[s].GetSize() << " boundary lines" << std::endl;
        Require(doc->OnNewMask(), "New Mask refused", *ui);
        const auto [x, row] = DoorSeed(*doc, styles[s]);
        Require(doc->AddZoneSeed(x, row), "the door zone cannot be seeded", *ui);
        Require(doc->OnRegenerate(), "Regenerate refused", *ui);
        const CDib* tool = doc->ToolMask[s];
        Require(tool->GetPixel(x, row) == 255,
                "the door zone is not in the tool area of style " + std::to_string(styles[s].number), *ui);
    }
    doc->CurrentStyle = 0;
    StoreSideView(*doc);

    AddFiducial(*doc, image, markLeft, markTop, kMarkSide, log);

    doc->OnCalibrationCertification();
    Require(doc->Certified == 1, "certification failed", *ui);
    document::WriteDocumentFile(*doc, CString(layout.Document().c_str()));
    log << "Certified document " << layout.Document().string() << '\n';
}

} // namespace demo
