#pragma once
// The sensor bitmap view: one of the document's sensor images at the view's own zoom and pan, with the
// CAD overlay, fiducials and defects; the mouse tools (pan, Ctrl calibration drag, fiducial drag,
// measure, pick, region of interest), the wheel and the keys of the calibration adjustments; its
// commands and pop-up menu (BitmapViewCommands.cpp) and printing.

#include "ui/base/RasterViewBase.h"
#include "ui/bitmap/dialogs/BitmapViewHost.h"

#include "document/BitmapKeys.h"
#include "document/BitmapViewTools.h"
#include "document/DocumentTypes.h"
#include "ui/bitmap/view/SensorDisplay.h"

#include <memory>

class QPainter;

namespace imaging {
class CFeducialInfo;
}

namespace ui::bitmap::dialogs {
class CadAlignmentDialog;
}

namespace ui::bitmap::view {

class BitmapView : public base::RasterViewBase, public bitmap::dialogs::BitmapViewHost {
    Q_OBJECT
public:
    explicit BitmapView(CVarnoluxDoc& doc, QWidget* parent = nullptr);
    ~BitmapView() override;

    DocumentViewKind Kind() const override { return DocumentViewKind::Bitmap; }
    void Invalidate() override;
    std::vector<int> PopupCommands() const override;

    // A key as the alignment tool sends it: flags as document::KeyFlags say.
    void SendKeyDown(int virtualKey, UINT flags);
    // The picture as shown, without the background, at the same device positions; false when the
    // device refused to be painted.
    bool PrintTo(QPaintDevice& device) override;
    int SetZoom(double zoom) override;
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
    void keyPressEvent(QKeyEvent* event) override;

private:
    using Drag = base::MouseDrag::Mode;

    // The mouse tools: a press pans, or draws the band of the measure, region and rectangle modes,
    // or with Ctrl moves the calibration, or on a fiducial opens the fiducial tool or moves its
    // fiducial.
    Drag LeftButtonPressed(QPoint at, Qt::KeyboardModifiers modifiers) override;
    void DraggedTo(QPoint at) override;
    void LeftButtonReleased(Drag ended, QPoint at) override;
    // The wheel zooms, with Ctrl it scales the calibration.
    void WheelTurned(int delta, Qt::KeyboardModifiers modifiers) override;
    void AddCommands();
    void ToggleMeasure();
    void TogglePick();
    void ToggleRegion();
    void ToggleRectangle();
    void SetDisplayMode(document::BitmapDisplayMode mode);
    void ReadBmp();
    void BringDisplayUpToDate();
    void DrawPicture(QPainter& painter, bool background);
    void ShowDistributionPlot();
    void ApplyKey(int virtualKey, document::KeyModifier modifier);
    void LoadViewState();
    void SaveViewState();
    void Rebuild();
    void MarkDisplayStale();
    imaging::DibSize ImageSize() const;
    imaging::DibPoint ToBitmap(QPoint client) const;
    void EndRegion();
    // A plain click: opens the fiducial tool on a fiducial under it (no drag), or starts dragging the
    // tool's fiducial; the drag it starts, a pan when neither.
    Drag ClickFiducials(QPoint client);
    // Opens the fiducial tool on fiducial index of the shown sensor (refused with a message while a tool
    // is in use or the inspection system is connected); true when opened.
    bool OpenFiducialTool(int index);
    void OpenCadAlignmentTool();

    SensorDisplay display_;
    document::AdjustmentSensitivity sensitivity_;
    int sensor_ = 0;
    document::BitmapDisplayMode displayMode_ = document::BitmapDisplayMode::ScannedImage;
    bool stale_ = true;
    bool regionStale_ = false;
    int seenRevision_ = -1;
    bool measureMode_ = false;
    bool pickMode_ = false;
    bool roiMode_ = false;
    bool rectangleMode_ = false;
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
