#pragma once
// Command ids of the sensor bitmap view, kept at their resource values. The view also handles shared
// ids of ui/base/CommandIds.h (zoom, modes, Toggle CAD data, Read and Write BMP File).

namespace ui::bitmap::view::cmd {

inline constexpr int kCadViewProperties = 32777; // the CAD view's: disabled in a bitmap view
inline constexpr int kBmpViewProperties = 32835;
inline constexpr int kCadAlignmentTool = 32836;
inline constexpr int kResetCadAlignment = 32816;
inline constexpr int kShowNextSensor = 32839;
inline constexpr int kDeleteSensorImage = 32847;
inline constexpr int kClearDefectList = 32892;
inline constexpr int kAddSelectedPointToDefects = 32894;
inline constexpr int kStoreDefectList = 32893;
inline constexpr int kDistributionPlot = 32833;
inline constexpr int kUpdateFiducials = 32901;
inline constexpr int kListFiducials = 32902;
// Issued by no menu or toolbar.
inline constexpr int kIntensityMode = 32800;
inline constexpr int kRangeMode = 32802;
inline constexpr int kScannedImage = 32814;
inline constexpr int kSetReferencePoint = 32822;
inline constexpr int kAddSelectedPointAlso = 32817;
inline constexpr int kProcessDefectsStep2 = 32861;
inline constexpr int kRectangleMode = 32899;

} // namespace ui::bitmap::view::cmd
