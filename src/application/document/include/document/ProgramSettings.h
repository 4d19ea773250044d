#pragma once
// The program's settings, each declared once: its profile section, its entry, the default a missing
// entry gives and how the stored text is read (document/SettingKinds.h). Read and write a setting through
// its declaration here rather than by spelling its section and entry again.

#include "document/SettingKinds.h"

#include "afx/CString.h"
#include "afx/ProfileSettings.h"

// The vehicle database file: the setting VEHICLE_DATABASE, else the default, DefectiveVehicles.sqlite in
// the start-up folder. Everything that shows or uses the path takes it from here.
CString VehicleDatabasePath();
CString DefaultVehicleDatabasePath();

namespace document {

// The largest zoom of the mask and sensor bitmap views, display pixels per image pixel; read when a view
// opens.
inline constexpr DecimalSetting kMaximumZoomSetting{afx::kProfileSection, "MaximumZoom", "1.0"};
// The program-wide fast zoom switch of the display bitmaps ("Faster Zooming Mode"), 0 or 1.
inline constexpr IntegerSetting kFastZoomModeSetting{afx::kProfileSection, "FastZoomMode", 0};

// The global mask widths in sensor pixels: scanner mask edge, tool mask and tool radius. Read when a
// document is made; written by Mask Properties.
inline constexpr IntegerTextSetting kMaskEdgeToleranceSetting{afx::kProfileSection, "MaskEdgeTolerance",
                                                              "60"};
inline constexpr IntegerTextSetting kMaskToolToleranceSetting{afx::kProfileSection, "MaskToolTolerance",
                                                              "100"};
inline constexpr IntegerTextSetting kMaskToolRadiusSetting{afx::kProfileSection, "MaskToolRadius", "50"};
// Mask Properties' last choices: save (0) or load (1) a mask file, of the scanner (0) or tool (1) mask.
inline constexpr IntegerSetting kMaskSaveOrLoadSetting{afx::kProfileSection, "MaskSaveOrLoadFlag", 0};
inline constexpr IntegerSetting kMaskScannerOrToolSetting{afx::kProfileSection, "MaskSLScannerOrToolFlag", 0};

// The scan options a new document starts from, 0 or 1 each. Off unless asked for, the whole sensor images:
// a delivered sensor image deletes the scan's stored vehicle again.
inline constexpr IntegerSetting kDefectImagesSetting{afx::kProfileSection, "GetAndStoreDefectImages", 1};
inline constexpr IntegerSetting kFiducialImagesSetting{afx::kProfileSection, "StoreFiducialImages", 1};
inline constexpr IntegerSetting kSensorImagesSetting{afx::kProfileSection, "GetQVTImages", 0};
// The random defect loop: defects per pass and the wait between its scans, seconds.
inline constexpr IntegerSetting kRandomTestDefectsSetting{afx::kProfileSection, "DatabaseMaxTestDefects", 25};
inline constexpr DecimalSetting kRandomLoopDelaySetting{afx::kProfileSection, "LoopDelay1", "0.0"};

// The inspection system's and the PLC's addresses.
inline constexpr AddressSetting kQvtAddressSetting{afx::kProfileSection, "QVT_IP_"};
inline constexpr AddressSetting kPlcAddressSetting{afx::kProfileSection, "PLC_IP_"};
inline constexpr TextSetting kVehicleDatabaseSetting{afx::kProfileSection, "VEHICLE_DATABASE",
                                                     DefaultVehicleDatabasePath};

// Read DAT File: store the sensors' scan lines right to left, 0 or 1.
inline constexpr IntegerSetting kDatFlipSetting{afx::kProfileSection, "DATLeftRightFlipFlag", 0};

} // namespace document
