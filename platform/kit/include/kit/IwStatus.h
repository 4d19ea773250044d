#pragma once

// Status codes of the geometry kit and its error report.

#include <string>

using IwStatus = long;

constexpr IwStatus IW_SUCCESS = 1000;
constexpr IwStatus IW_ERR_GENERAL = 1001;
constexpr IwStatus IW_ERR_CORRUPT_FILE = 1003;
constexpr IwStatus IW_ERR_ALLOCATION = 1006;
constexpr IwStatus IW_ERR_FILE_OPEN = 1007;

// Short description of a status ("Success", "General failure", ...).
const char* iwos_StatusText(IwStatus status);

// Reports a kit error: the status, the reporting source file and line, and an optional text. The report goes
// to the debug-print receiver when one is registered (iwgfx_SetDebugPrintCallBack), else to standard error,
// and is kept as the last error message.
void iwos_ErrorMessage(IwStatus status, const char* sourceFile, int line, const char* text);

// The last report made through iwos_ErrorMessage (empty when none since the last clear).
std::string iwos_GetLastErrorMessage();
void iwos_ClearLastErrorMessage();
