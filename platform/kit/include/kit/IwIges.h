#pragma once

#include "kit/IwBrep.h"
#include "kit/IwContext.h"
#include "kit/IwCurve.h"
#include "kit/IwSurface.h"
#include "kit/IwTA.h"

#include <string>
#include <vector>

// What a read has to tell the operator beyond its status, in texts without the file's path.
struct IwIgesReport {
    std::vector<std::string> notices; // what was tolerated or left out, one line each
    std::string reason;               // why a refused file was refused
    // Faces that the file's face-holding entities hold (faces, surfaces, the faces of shells, solids and
    // subfigures): those the translator made, read or left out, and one for each such entity it made no
    // face of.
    int facesFound = 0;
    int facesRead = 0; // faces read into breps; each one left out has a notice naming its entity
};

// Reads an IGES file and appends its independent entities, converted into the kit's NURBS curves, NURBS
// surfaces and breps, to the given lists, keeping the file's units:
// - every independent entity that holds faces becomes one brep: a trimmed surface (143, 144), a solid or
//   shell (186, 514, ...), a subfigure instance (408) with its transform, and an untrimmed surface (128,
//   108, 118, 120, ...) as one face within the surface's own boundary; a face that cannot be converted is
//   left out and the others are read;
// - every edge of an independent curve (100, 102, 110, 126, ...) becomes one curve;
// - an entity of which the translator makes nothing (a point, an annotation, ...) adds nothing.
// The int after each list is 1 to collect objects of that kind into it (the list may also be null) and 0 to
// leave them out. verbose 1 also reports every translated entity as a debug text.
// While it reads, 101 progress texts ("... 0%" to "... 100%") go to the debug-print receiver.
// Returns IW_SUCCESS, or on any failure (file not opened: IW_ERR_FILE_OPEN; not readable, or no face of it
// can be converted: IW_ERR_GENERAL) a failure status after an iwos_ErrorMessage report, with the lists
// unchanged. The caller owns the objects appended and deletes them.
// A report, when given, is cleared and then receives the notices of the read (what the structure check
// tolerated, the faces left out, the entities that gave nothing) and, on failure, its reason.
IwStatus iwiges_ReadIges(IwContext& context, const char* fileName, IwTA<IwCurve*>* curves, int readCurves,
                         IwTA<IwSurface*>* surfaces, int readSurfaces, IwTA<IwBrep*>* breps, int readBreps,
                         int verbose, IwIgesReport* report = nullptr);
