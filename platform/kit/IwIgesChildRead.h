#pragma once

// The IGES read in a child process forked from this one, so that a fault of the translator cannot take this
// process down. The child reads with iwiges_ReadIges and sends, over a pipe, every debug-print text as it is
// made, then the read's status, report and last error report with the surfaces (binary records) and breps
// (binary B-rep data streams) it read; this process passes the texts to its debug-print receiver while it
// waits, and rebuilds the objects in its own context.

#include "kit/IwIgesCad.h"

IwStatus iwiges_ReadInChild(IwContext& context, const char* fileName, IwTA<IwSurface*>& surfaces,
                            IwTA<IwBrep*>& breps, IwIgesReport& report, const IwIgesLimits& limits);
