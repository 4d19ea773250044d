#pragma once

// The IGES read in a helper process, so that a fault of the translator cannot take this process down. The
// helper is forked from this process at its first read and then serves one read after another, so that the
// translation runs in a process whose heap is already warm. For each read it sends, over a socket, the
// debug-print texts as they are made (a burst of them together), then the read's status, report and last
// error report with the surfaces (binary records) and breps (binary B-rep data streams) it read
// (kit/IwIgesReply.h); this process passes the texts to its debug-print receiver while it waits, and rebuilds
// the objects in its own context, reading the reply as untrusted input. A helper that crashes, runs past the
// time limit (it is killed) or out of memory, or whose reply is damaged or too large, refuses that read with
// its reason; the next read forks a new one. The helper is left alone by the terminal's signals and ends
// with the thread that started it; one that a read grew beyond what it may keep ends after that read.

#include "kit/IwIgesCad.h"

IwStatus iwiges_ReadInHelper(IwContext& context, const char* fileName, IwTA<IwSurface*>& surfaces,
                             IwTA<IwBrep*>& breps, IwIgesReport& report, const IwIgesLimits& limits);
