#pragma once
// The bounding sphere of one brep of a body style, kept beside the style's brep list.

#include "kit/IwVector3d.h"

class IwBrep;

struct surffaceCache {
    int brepIndex = 0;   // index in the style's brep list
    double radius = 0.0; // half the diagonal of the brep's bounding box
    IwVector3d centre;   // centre of that box
    IwBrep* brep = nullptr;
};
