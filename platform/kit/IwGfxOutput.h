#pragma once

// Where the kit's drawing goes: the polyline receiver and, with OpenGL output on, the OpenGL context.

#include "kit/IwVector3d.h"

#include <vector>

// Sends one polyline (two or more points) to OpenGL when output is on, then to the polyline receiver.
void iwgfx_EmitPolyline(const std::vector<IwVector3d>& points);
// Sends triangles (three vertices each, with per-vertex normals) to OpenGL when output is on: filled, or as
// outlines. Nothing goes to the polyline receiver.
void iwgfx_EmitTriangles(const std::vector<IwVector3d>& vertices, const std::vector<IwVector3d>& normals,
                         bool filled);
// Sets the OpenGL colour and line width for what follows, when output is on and the kit owns the colour
// (KitCallerColourSwitch 0).
void iwgfx_EmitColour(double red, double green, double blue);
