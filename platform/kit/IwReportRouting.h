#pragma once

// Where the kit's texts go, for the kit's own sources.

#include <string>

// Whether a debug-print receiver is registered (iwgfx_SetDebugPrintCallBack).
bool iwgfx_HasDebugPrint();

// Makes message the last error report (iwos_GetLastErrorMessage) without reporting it again: for a report
// that another process made and already sent to the debug-print receiver.
void iwos_KeepLastErrorMessage(const std::string& message);
