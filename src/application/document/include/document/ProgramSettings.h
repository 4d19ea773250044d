#pragma once
// The program's settings, each declared once: its profile section, its entry, the default a missing
// entry gives and how the stored text is read. Read and write a setting through its declaration here
// rather than by spelling its section and entry again.

#include "afx/CString.h"
#include "afx/ProfileSettings.h"

namespace document {

// A decimal number kept as text. The text is read in the C locale ("2.5" whatever the operator's locale),
// so that every reader of the setting takes the same value.
struct DecimalSetting {
    const char* section;
    const char* entry;
    const char* fallback; // the text a missing entry gives

    // The stored text, or the default's.
    CString Text(afx::ProfileSettings& profile = afx::Profile()) const;
    // The stored text's leading number in the C locale; 0 where the text does not begin with one.
    double Value(afx::ProfileSettings& profile = afx::Profile()) const;
    // False when the store could not be written.
    bool Write(const CString& text, afx::ProfileSettings& profile = afx::Profile()) const;
    // The value written as the C locale's shortest form ("%g": 2.5, 0.1).
    bool WriteValue(double value, afx::ProfileSettings& profile = afx::Profile()) const;
};

// The largest zoom of the mask and sensor bitmap views, display pixels per image pixel; read when a view
// opens.
inline constexpr DecimalSetting kMaximumZoomSetting{afx::kProfileSection, "MaximumZoom", "1.0"};
// The random defect loop's wait between its scans, seconds.
inline constexpr DecimalSetting kRandomLoopDelaySetting{afx::kProfileSection, "LoopDelay1", "0.0"};

} // namespace document
