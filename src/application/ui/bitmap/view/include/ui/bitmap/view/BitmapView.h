#pragma once
// The sensor bitmap view: one of the document's sensor images at the view's own zoom and pan, with the
// CAD overlay, fiducials and defects; the mouse tools (pan, Ctrl calibration drag, fiducial drag,
// measure, pick, region of interest), the wheel and the keys of the calibration adjustments; its
// commands and pop-up menu (BitmapViewCommands.cpp) and printing.

#include "ui/base/DocumentViewBase.h"
#include "ui/bitmap/dialogs/BitmapViewHost.h"

#include "document/BitmapKeys.h"
#include "document/BitmapViewTools.h"
#include "document/DocumentTypes.h"
#include "document/ViewGeometry.h"
#include "ui/bitmap/view/SensorDisplay.h"

#include <QWidget>

#include <memory>

class QPainter;

namespace imaging {
class CFeducialInfo;
}

namespace ui::bitmap::dialogs {
class CadAlignmentDialog;
}

namespace ui::bitmap::view {

class BitmapView : public QWidget, public base::DocumentViewBase, public bitmap::dialogs::BitmapViewHost {
    Q_OBJECT
public:
    explicit BitmapView(CVarnoluxDoc& doc, QWidget* parent = nullptr);
    ~BitmapView() override;

    DocumentViewKind Kind() const override { return DocumentViewKind::Bitmap; }
    QWidget* Widget() override { return this; }
    void Invalidate() override;
    std::vector<int> PopupCommands() const override;

    // A key as the alignment tool sends it: flags as document::KeyFlags say.
    void SendKeyDown(int virtualKey, UINT flags);
    // The picture as shown, without the background, at the same device positions; false when the
    // device refused to be painted.
    bool PrintTo(QPaintDevice& device);
    // Zooms about the client centre; 0 when the zoom is left as it is.
    int SetZoom(double zoom);
    const document::ViewGeometry& Geometry() const { return geometry_; }
    int Sensor() const { return sensor_; }
    const document::AdjustmentSensitivity& Sensitivity() const { return sensitivity_; }

    // What the view's dialogs ask of it.
    QWidget* HostWidget() override { return this; }
    int ShownSensor() const override { return sensor_; }
    void SetMaximumZoom(double zoom) override;
    document::AdjustmentSensitivity& Sensitivity() override { return sensitivity_; }
    // The fiducial tool changed its fiducial's picture: the next paint takes only that fiducial's
    // rectangle again from the sensor image (all of it when the fiducial is gone).
    void RequestFiducialRepaint(const imaging::CFeducialInfo* fiducial) override;
    bool FiducialRepaintPending() const override { return repaintFiducial_ != nullptr; }
    void ClearFiducialRepaint() override { repaintFiducial_ = nullptr; }
    void FiducialToolClosed() override;
    const SensorDisplay& Display() const { return display_; }
    bool MeasureMode() const { return measureMode_; }
    bool PickMode() const { return pickMode_; }
    bool RegionMode() const { return roiMode_; }
    // The second rectangle mode: the left button only draws a rubber band.
    bool RectangleMode() const { return rectangleMode_; }
    document::BitmapDisplayMode DisplayMode() const { return displayMode_; }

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
    void ToggleRectangle();
    void SetDisplayMode(document::BitmapDisplayMode mode);
    void ReadBmp();
    void Print();
    void BringDisplayUpToDate();
    void DrawPicture(QPainter& painter, bool background);
    void ShowDistributionPlot();
    void ApplyKey(int virtualKey, document::KeyModifier modifier);
    void LoadViewState();
    void SaveViewState();
    void Rebuild();
    void MarkDisplayStale();
    imaging::DibSize ImageSize() const;
    document::ClientRect ClientArea() const;
    imaging::DibPoint ToBitmap(QPoint client) const;
    void EndRegion();
    // A plain click: opens the fiducial tool on a fiducial under it, or starts dragging the tool's
    // fiducial.
    void ClickFiducials(QPoint client);
    // Opens the fiducial tool on fiducial index of the shown sensor (refused with a message while a tool
    // is in use or the inspection system is connected); true when opened.
    bool OpenFiducialTool(int index);
    void OpenCadAlignmentTool();

    document::ViewGeometry geometry_;
    SensorDisplay display_;
    document::AdjustmentSensitivity sensitivity_;
    int sensor_ = 0;
    document::BitmapDisplayMode displayMode_ = document::BitmapDisplayMode::ScannedImage;
    bool stateLoaded_ = false;
    bool stale_ = true;
    bool regionStale_ = false;
    int seenRevision_ = -1;
    bool measureMode_ = false;
    bool pickMode_ = false;
    bool roiMode_ = false;
    bool rectangleMode_ = false;
    Drag drag_ = Drag::None;
    QPoint lastMouse_;
    QPoint bandStart_;
    QPoint bandEnd_;
    document::RoiRect dragStart_;
    imaging::CFeducialInfo* dragged_ = nullptr;
    imaging::CFeducialInfo* toolFiducial_ = nullptr;
    const imaging::CFeducialInfo* repaintFiducial_ = nullptr;
    std::unique_ptr<bitmap::dialogs::CadAlignmentDialog> alignment_;
};

// The factory of bitmap views and the view's command texts.
void RegisterBitmapView();

} // namespace ui::bitmap::view
