#pragma once

// What Read IGS asks of the kit for a body style's CAD data: the IGES read and the placing of each brep.
// The document, its tests and its benchmark all call these, so that they measure the same work.

#include "kit/IwBrep.h"
#include "kit/IwContext.h"
#include "kit/IwExtent.h"
#include "kit/IwIges.h"
#include "kit/IwSurface.h"
#include "kit/IwTA.h"

#include <cstdint>

// The CAD tolerance that every brep read for a body style is given.
constexpr double kIwCadTolerance = 0.1;

// Bounds of the process that translates an IGES file.
struct IwIgesLimits {
    double seconds = 300.0; // the longest the translation may take, hand-back included
    // Address space the helper's translations may take beyond what the program holds when the helper starts;
    // also the most the helper's reply to one read may hold, with a megabyte more for its texts and report.
    uint64_t memoryBytes = uint64_t{8} << 30;
    // Memory the helper may keep after a read beyond what it held at its start and still serve the next
    // read: a helper that its reads grew by more ends after the read, so that the program's footprint
    // returns. 0: the program's resident size when the helper started, and at least 64 MB.
    uint64_t keptBytes = 0;
};

// Reads the IGES file's surfaces and breps (no curves) and appends them to the lists, with the report of the
// read: iwiges_ReadIges with a surface and a brep list and no curve list. The translation runs in a helper
// process forked from this one at the first read and kept for the next ones (one at a time; calls from
// several threads wait for each other), which hands back the breps in binary B-rep data streams: a
// translation that crashes, runs past limits.seconds or takes more memory than limits.memoryBytes, and a
// reply of the helper that is damaged or larger than limits.memoryBytes (kit/IwIgesReply.h), is a refusal
// with its reason, like any file the read refuses, and this process goes on; the next read starts a
// new helper; so does the read after one that grew the helper beyond limits.keptBytes. The helper holds
// none of this process's descriptors but its standard output and error, and is left alone by the signals of
// the terminal (Ctrl+C, a hang-up), which are this process's to handle; it ends with this process. The
// progress texts and error reports of the read reach this process's debug-print receiver as the translation
// makes them. (Fuzzing builds, which must see the translation's coverage, translate in this process.)
IwStatus iwiges_ReadCadData(IwContext& context, const char* fileName, IwTA<IwSurface*>& surfaces,
                            IwTA<IwBrep*>& breps, IwIgesReport& report, const IwIgesLimits& limits = {});

// Gives the brep the CAD tolerance and returns its bounding box.
IwExtent3d iwiges_PlaceCadBrep(IwBrep& brep);
