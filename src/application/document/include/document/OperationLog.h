#pragma once
// The operation log: a ring of the document's last lines, the log view page that shows them
// newest first and the log file that grows line by line. CVarnoluxDoc::AddToLog writes both.

#include "afx/CString.h"
#include "document/HtmlText.h"

#include <array>
#include <cstdio>

namespace document {

inline constexpr int kLogRingSize = 5000;
// Refreshing of the log views stops at this many lines without user activity.
inline constexpr int kLogSuspendAfter = 300;

struct LogRing {
    std::array<CString, kLogRingSize> lines;
    std::array<int, kLogRingSize> breakBefore{};
    int writeIndex = 0;
    int linesSinceResume = 0;
};

// The page head; lines 1 to 9 are also the log file's head. The last line of the file head
// carries no line end.
CString LogFileHead();
CString LogPageHead(const CString& report1Path);

} // namespace document

// Program-wide: the number of the next log line of any document, and whether the run's first
// line (which writes the log file head) is still to come.
extern int NextLogLineNumber;
extern int LogHeadPending;
