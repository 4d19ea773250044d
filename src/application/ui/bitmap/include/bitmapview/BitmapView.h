#pragma once
// The sensor bitmap view: one of the document's sensor images at the view's own zoom and pan, with the
// CAD overlay, fiducials and defects; the mouse tools (pan, Ctrl calibration drag, fiducial drag,
// measure, pick, region of interest), the wheel and the keys of the calibration adjustments; its
// commands and pop-up menu (BitmapViewCommands.cpp) and printing.

#include "base/DocumentViewBase.h"

#include "bitmapview/SensorDisplay.h"
#include "document/BitmapKeys.h"
#include "document/BitmapViewTools.h"
#include "document/ViewGeometry.h"

#include <QWidget>

#include <functional>

class QPainter;

namespace imaging {
class CFeducialInfo;
}

namespace ui {

class BitmapView : public QWidget, public DocumentViewBase {
    Q_OBJECT
public:
    // Opens the fiducial tool on fiducial `index` of the shown sensor; false when it did not open.
    using FiducialToolOpener = std::function<bool(BitmapView& view, int index)>;
    static void SetFiducialToolOpener(FiducialToolOpener opener);
    // Program-wide: a fiducial tool is open in some view (the tool sets it while it shows).
    static bool FiducialToolInUse();
    static void SetFiducialToolInUse(bool inUse);

    explicit BitmapView(CVarnoluxDoc& doc, QWidget* parent = nullptr);
    ~BitmapView() override;

    DocumentViewKind Kind() const override { return DocumentViewKind::Bitmap; }
    QWidget* Widget() override { return this; }
    void Invalidate() override;
    std::vector<int> PopupCommands() const override;

    // A key as the alignment tool sends it: flags as document::KeyFlags say.
    void SendKeyDown(int virtualKey, UINT flags);
    // "Reset CAD Alignment", as the alignment tool's Reset/Start Over asks for it: while the calibration
    // is unlocked, and after the operator agrees, the calibration goes back to its reset state.
    void ResetCadAlignment();
    // The picture as shown, without the background, at the same device positions; false when the
    // device refused to be painted.
    bool PrintTo(QPaintDevice& device);
    // Zooms about the client centre; 0 when the zoom is left as it is.
    int SetZoom(double zoom);
    const document::ViewGeometry& Geometry() const { return geometry_; }
    int Sensor() const { return sensor_; }
    const document::AdjustmentSensitivity& Sensitivity() const { return sensitivity_; }
    const SensorDisplay& Display() const { return display_; }
    // The fiducial the fiducial tool of this view works on was repainted: only its rectangle is
    // taken again from the sensor image (all of it when the fiducial is gone).
    void RefreshFiducial(const imaging::CFeducialInfo* fiducial);
    bool MeasureMode() const { return measureMode_; }
    bool PickMode() const { return pickMode_; }
    bool RegionMode() const { return roiMode_; }
    // 0 range, 1 intensity, 2 scanned image; only the scanned image mode shows the image.
    int DisplayMode() const { return displayMode_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class Drag { None, Band, Pan, Calibration, Fiducial };

    void AddCommands();
    void ToggleMeasure();
    void TogglePick();
    void ToggleRegion();
    void ReadBmp();
    void Print();
    void BringDisplayUpToDate();
    void DrawPicture(QPainter& painter, bool background);
    void ShowDistributionPlot();
    void ApplyKey(int virtualKey, document::KeyModifier modifier);
    void LoadViewState();
    void SaveViewState();
    void Rebuild();
    imaging::DibSize ImageSize() const;
    document::ClientRect ClientArea() const;
    imaging::DibPoint ToBitmap(QPoint client) const;
    void EndRegion();
    // Opens the fiducial tool on fiducial index of the shown sensor unless a tool is in use or the
    // inspection system is connected (each refused with a message of that icon); true when opened.
    bool OpenFiducialTool(int index, UINT refusalIcon);

    document::ViewGeometry geometry_;
    SensorDisplay display_;
    document::AdjustmentSensitivity sensitivity_;
    int sensor_ = 0;
    int displayMode_ = 2;
    bool stateLoaded_ = false;
    bool stale_ = true;
    int seenRevision_ = -1;
    bool measureMode_ = false;
    bool pickMode_ = false;
    bool roiMode_ = false;
    Drag drag_ = Drag::None;
    QPoint lastMouse_;
    QPoint bandStart_;
    QPoint bandEnd_;
    document::RoiRect dragStart_;
    imaging::CFeducialInfo* dragged_ = nullptr;
    imaging::CFeducialInfo* toolFiducial_ = nullptr;
};

// The factory of bitmap views and the view's command texts.
void RegisterBitmapView();

} // namespace ui
