#pragma once

// The IGES read in a helper process, so that a fault of the translator cannot take this process down. The
// helper is forked from this process at its first read and then serves one read after another, so that the
// translation runs in a process whose heap is already warm. For each read it sends, over a socket, every
// debug-print text as it is made, then the read's status, report and last error report with the surfaces
// (binary records) and breps (binary B-rep data streams) it read; this process passes the texts to its
// debug-print receiver while it waits, and rebuilds the objects in its own context. A helper that crashes,
// runs past the time limit (it is killed) or out of memory refuses that read with its reason; the next read
// forks a new one.

#include "kit/IwIgesCad.h"

IwStatus iwiges_ReadInHelper(IwContext& context, const char* fileName, IwTA<IwSurface*>& surfaces,
                             IwTA<IwBrep*>& breps, IwIgesReport& report, const IwIgesLimits& limits);
