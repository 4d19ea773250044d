#pragma once
// The kinds of program setting. Each names where the setting lies in the profile (section and entry),
// the default a missing entry gives and how the stored text is read and written, so that every reader
// of one setting takes the same value in every locale. document/ProgramSettings.h declares the
// program's settings with them.

#include "afx/CString.h"
#include "afx/ProfileSettings.h"

#include <array>

namespace document {

// A whole number kept as the profile's integer. A text that is no whole number gives the default.
struct IntegerSetting {
    const char* section;
    const char* entry;
    int fallback;

    int Value(afx::ProfileSettings& profile = afx::Profile()) const;
    // False when the store could not be written.
    bool Write(int value, afx::ProfileSettings& profile = afx::Profile()) const;
};

// A whole number kept as text ("%d") and read as the text's leading number (atoi): a text that does not
// begin with one gives 0, not the default.
struct IntegerTextSetting {
    const char* section;
    const char* entry;
    const char* fallback; // the text a missing entry gives

    int Value(afx::ProfileSettings& profile = afx::Profile()) const;
    bool Write(int value, afx::ProfileSettings& profile = afx::Profile()) const;
};

// A decimal number kept as text. The text is read in the C locale ("2.5" whatever the operator's locale).
struct DecimalSetting {
    const char* section;
    const char* entry;
    const char* fallback; // the text a missing entry gives

    // The stored text, or the default's.
    CString Text(afx::ProfileSettings& profile = afx::Profile()) const;
    // The stored text's leading number in the C locale; 0 where the text does not begin with one.
    double Value(afx::ProfileSettings& profile = afx::Profile()) const;
    bool Write(const CString& text, afx::ProfileSettings& profile = afx::Profile()) const;
    // The value written as the C locale's shortest form ("%g": 2.5, 0.1).
    bool WriteValue(double value, afx::ProfileSettings& profile = afx::Profile()) const;
};

// A text kept as it stands, whose default depends on the installation (made when the entry is missing).
struct TextSetting {
    const char* section;
    const char* entry;
    CString (*fallback)();

    CString Text(afx::ProfileSettings& profile = afx::Profile()) const;
    bool Write(const CString& text, afx::ProfileSettings& profile = afx::Profile()) const;
};

// An IPv4 address kept as four integer entries, <prefix>1 to <prefix>4, one byte each, most significant
// first. A missing byte gives its own position (1.2.3.4). The bytes are given as stored, not masked.
struct AddressSetting {
    using Octets = std::array<int, 4>;

    const char* section;
    const char* prefix;

    Octets Read(afx::ProfileSettings& profile = afx::Profile()) const;
    // False when a byte could not be written.
    bool Write(const Octets& octets, afx::ProfileSettings& profile = afx::Profile()) const;
};

} // namespace document
