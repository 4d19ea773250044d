#pragma once
// Command ids of the menus, toolbar and pop-up menus, kept at their resource values so that
// stored settings and peers agree. Views and dialogs add their own ids next to their code.

namespace ui::base::cmd {

// File
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFileMruFirst = 57616; // the recent-file list, 6 entries
inline constexpr int kFileMruLast = 57621;
inline constexpr int kAppExit = 57665;
// View
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;
// Window
inline constexpr int kWindowArrange = 57649;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTile = 57651;
// Help
inline constexpr int kAppAbout = 57664;
inline constexpr int kHelpFinder = 57667;

// Views
inline constexpr int kViewFull = 32774;
inline constexpr int kSplit = 32780;
inline constexpr int kZoomIn = 32852;
inline constexpr int kZoomOut = 32853;
inline constexpr int kToggleCadData = 32824;
inline constexpr int kSelectDefectsMode = 32828;
inline constexpr int kMeasureMode = 32819;
inline constexpr int kRegionOfInterestMode = 32900;
// Issued by no menu or toolbar: View Full again, and the program-wide fast zoom switch of the bitmap
// and mask views.
inline constexpr int kViewFullAlso = 32827;
inline constexpr int kFasterZooming = 32831;

// Document: windows
inline constexpr int kOpenCadWindow = 32805;
inline constexpr int kOpenBitmapWindow = 32790;
inline constexpr int kNewBitmapWindow = 32783;
inline constexpr int kOpenMaskView = 32837;
inline constexpr int kOpenLogView = 32821;
inline constexpr int kNewVrmlView = 32858;
// Document: line and calibration
inline constexpr int kCalibrationCertification = 32869;
inline constexpr int kConnectAutoProcess = 32871;
inline constexpr int kGetImageAfterNextScan = 32890;
// Document: Tools menu
inline constexpr int kSetupAndTest = 32860;
inline constexpr int kReadIgsDataFile = 32888;
inline constexpr int kReadPcDataFile = 32886;
inline constexpr int kReadDatFile = 32830;
inline constexpr int kReadBmpFile = 32788;
inline constexpr int kWriteBmpFile = 32786;
inline constexpr int kNewEmptyBodyStyle = 32878;
inline constexpr int kDeleteCurrentStyle = 32881;
inline constexpr int kReportTool = 32891;
inline constexpr int kDatabaseTools = 32895;

} // namespace ui::base::cmd
