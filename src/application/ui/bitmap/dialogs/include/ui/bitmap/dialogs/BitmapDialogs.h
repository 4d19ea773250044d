#pragma once
// The sensor bitmap view's dialogs as its commands open them: the view properties, the fiducial tool
// and the CAD alignment tool.

#include <memory>

class CVarnoluxDoc;
class QWidget;

namespace ui::bitmap::dialogs {

class BitmapViewHost;
class CadAlignmentDialog;
class FiducialToolDialog;

// "BMP View Properties": the modal dialog, then the maximum zoom and the current sensor's image
// parameters as typed, however it closed. A maximum zoom that is not a number within
// kMinimumMaximumZoom .. kMaximumMaximumZoom is refused with a message and the old one stays.
void RunBitmapViewProperties(CVarnoluxDoc& doc, BitmapViewHost& host);

inline constexpr double kMinimumMaximumZoom = 0.01;
inline constexpr double kMaximumMaximumZoom = 4.0;

// A click on fiducial `index` of the shown sensor while no tool is open: refused with a message while
// a tool is in use anywhere or the inspection system is connected; otherwise the modeless fiducial tool
// opens on it. The tool deletes itself when it closes. Null when refused.
FiducialToolDialog* OpenFiducialTool(CVarnoluxDoc& doc, BitmapViewHost& host, int index);

// "CAD Allignment Tool": the CAD overlay on, the certification question on a certified calibration
// (null when the operator does not go on), the certification withdrawn, the calibration reset after an
// IGES read, and the modeless dialog shown. The caller keeps it and deletes the one before first.
std::unique_ptr<CadAlignmentDialog> OpenCadAlignmentTool(CVarnoluxDoc& doc, BitmapViewHost& host);
// Its update state: the current body style has boundary lines or CAD geometry.
bool CadAlignmentToolEnabled(const CVarnoluxDoc& doc);

// "Reset CAD Alignment": while the calibration is unlocked, asks and resets it. True when reset.
bool ResetCadAlignment(CVarnoluxDoc& doc);

} // namespace ui::bitmap::dialogs
