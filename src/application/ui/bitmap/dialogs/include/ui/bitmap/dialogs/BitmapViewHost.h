#pragma once
// What the sensor bitmap view's dialogs need of the view that opens them. The view implements it and
// hands itself to the entry points in BitmapDialogs.h.

#include "document/BitmapKeys.h"

class QWidget;

namespace imaging {
class CFeducialInfo;
}

namespace ui::bitmap::dialogs {

class BitmapViewHost {
public:
    virtual ~BitmapViewHost() = default;

    // The view's widget: the dialogs' parent window.
    virtual QWidget* HostWidget() = 0;
    // The sensor the view shows (0..3).
    virtual int ShownSensor() const = 0;
    // The largest zoom the view takes from now on.
    virtual void SetMaximumZoom(double zoom) = 0;
    // The view's calibration adjustment step; the alignment tool's sensitivity sets it.
    virtual document::AdjustmentSensitivity& Sensitivity() = 0;

    // The fiducial tool changed the picture of fiducial: the view takes its rectangle again at its next
    // paint. Pending from the request until the view has drawn it.
    virtual void RequestFiducialRepaint(const imaging::CFeducialInfo* fiducial) = 0;
    virtual bool FiducialRepaintPending() const = 0;
    virtual void ClearFiducialRepaint() = 0;
    // The fiducial tool closed: the view drags no fiducial of it any more.
    virtual void FiducialToolClosed() = 0;
};

} // namespace ui::bitmap::dialogs
