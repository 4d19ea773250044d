#pragma once

// The kit's only OpenGL calls; used only while OpenGL output is on.

void iwgl_DrawPolyline(const double* points, long count);
void iwgl_DrawTriangles(const double* vertices, const double* normals, long vertexCount, bool filled);
void iwgl_SetColourAndWidth(double red, double green, double blue, float lineWidth);
