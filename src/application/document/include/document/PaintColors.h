#pragma once
// The line's paint colours: 11 two-character paint codes numbered 1..11 with their names.

#include "afx/CString.h"

// *name and *number of the code (exact, case-sensitive); "UNKNOWN" and -1 outside the table.
void ColorCodeToName(const CString& code, int* number, CString* name);
// *name of the colour number; "UNKNOWN" outside 1..11.
void ColorNumberToName(int number, CString* name);
