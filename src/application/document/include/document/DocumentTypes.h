#pragma once
// Plain records and limits of the repair document.

#include "afx/CString.h"

#include <cstdint>

namespace document {

inline constexpr int kMaxBodyStyles = 10;
inline constexpr int kSensorCount = 4;
inline constexpr int kBitmapWidth = 300;
inline constexpr int kBitmapHeight = 200;
inline constexpr int kBitmapBits = 8;

// OpenGL names meaning "not made yet".
inline constexpr int kNoDisplayList = 123456;
inline constexpr int kNoTexture = 123344;

// MaskScale before the first ComputeMaskScale.
inline constexpr double kMaskScaleNotComputed = 8989888.0;

// Marks a live document object; anything else means the object is gone.
inline constexpr std::uint32_t kDocumentValidityMark = 0x56444F43; // "VDOC"

// The fiducial tool's hold on the certification (CVarnoluxDoc::MarkCertification): whether the
// calibration was certified when the tool took its undo copy, and how many withdrawals had been made.
struct CertificationMark {
    int certified = 0;
    std::uint64_t withdrawals = 0;
};

// Boundary line states.
inline constexpr std::int32_t kLineNormal = 1;
inline constexpr std::int32_t kLineSelected = 2;
inline constexpr std::int32_t kLineDeleted = 3;

// What the sensor bitmap views show, kept with the document by its number. Only the scanned image shows the
// sensor image.
enum class BitmapDisplayMode : std::int32_t {
    Range = 0,
    Intensity = 1,
    ScannedImage = 2,
};

// How DrawBoundaryLines chooses a line's pen. The caller's pen applies unless the rule says otherwise.
enum class LinePenRule {
    Plain = 0,     // the caller's pen; selected lines solid white, 3 pixels
    EdgeWidth = 1, // black, the line's own edge tolerance x MaskScale wide when it has one
    ToolWidth = 2, // black, the line's own tool tolerance x MaskScale wide when it has one
    Erase = 3,     // black, 3 pixels, for every line
};

// A solid pen on an 8-bit bitmap: width in pixels (below 1 draws 1 pixel wide) and the value drawn.
struct LinePen {
    int width = 1;
    std::uint8_t value = 0;
};

// Line picking reaches this far, in mask pixels.
inline constexpr double kLinePickDistance = 5.0;

// Zone numbers are kept in 8-bit bitmaps: a mask holds at most this many zones.
inline constexpr int kMaxZones = 255;

// The range of the global tolerances and the tool radius (sensor pixels), and of a line's own
// tolerances (-1: the global one applies).
inline constexpr int kMinTolerance = 3;
inline constexpr int kMaxTolerance = 500;
inline constexpr int kMinLineTolerance = -1;

// A command's update state: enabled, and whether its check mark shows.
struct CommandState {
    bool enabled = false;
    bool checked = false;
};

// One defect of a stored vehicle as the vehicle database gives it back.
struct StoredVehicleDefect {
    double point[3] = {0.0, 0.0, 0.0};
    double normal[3] = {0.0, 0.0, 0.0};
    double maskEdge[3] = {0.0, 0.0, 0.0};
    int repairType = 0; // 3 not repairable (scanner band), 4 repairable (tool area)
};

} // namespace document

// The vehicle read from the PLC at scan start.
struct VehicleInfo {
    int cid = 1;
    int vehicleId = 0;
    int bodyStyle = 0; // 1 sedan, 2 wagon
    CString colorCode;
    CString colorName;
    int colorNumber = -1; // 1..11, -1 when the code is not in the colour table
    int valid = 0;
};

// One sample of the range image: a 3-D point (first three floats), an intensity (seventh float, 0..1).
struct RangeSample {
    float values[8];
    std::int32_t flags;
};
