#pragma once

// The kit's drawing layer: program-wide drawing state and receivers.
//
// Every polyline that the kit draws (curves, surface boundaries and iso-lines, B-rep edges) goes exactly once
// to the one registered polyline receiver as a point count and that many points of three doubles. With
// OpenGL output on, the kit also draws the same polylines, and in shaded mode 1 the shaded surfaces, into
// the current OpenGL context; with it off nothing touches OpenGL.

// Receiver of the kit's polylines: count points, three doubles each.
using IwDrawPolyLineCallBack = void (*)(double* points, long count);
// Receiver of the kit's debug and progress texts with the user value given at registration.
using IwDebugPrintCallBack = void (*)(char* text, void* userData);

// 1: the kit leaves colour and line width of its OpenGL drawing to the caller; 0 (default): it sets them.
extern int KitCallerColourSwitch;

// Initialises the drawing layer: default modes (surface mode 2, shaded mode 2, topology mode 0).
// Registered receivers and the OpenGL output switch are kept.
void iwgfx_Initialize();

// Registers the one program-wide polyline receiver; null removes it.
void iwgfx_SetDrawPolyLineCallBack(IwDrawPolyLineCallBack callback);
IwDrawPolyLineCallBack iwgfx_GetDrawPolyLineCallBack();

// Registers the receiver of debug and progress texts; null removes it.
void iwgfx_SetDebugPrintCallBack(IwDebugPrintCallBack callback, void* userData);
// Sends one text to the debug-print receiver (nothing happens without one).
void iwgfx_DebugPrint(const char* text);

// Program-wide OpenGL output switch (off by default).
void iwgfx_SetOpenGLOutput(int on);
int iwgfx_GetOpenGLOutput();

// Surface drawing mode: 0 base (untrimmed) surfaces, 2 trimmed surfaces.
void iwsurf_SetDrawingMode(int mode);
int iwsurf_GetDrawingMode();
// Shaded mode: 0 polygons (tessellation outlines into OpenGL), 1 shaded (filled triangles into OpenGL),
// 2 patches (wire only). The polylines to the receiver are the same in every shaded mode.
void iwgfx_SetShadedMode(int mode);
int iwgfx_GetShadedMode();
// Topology drawing mode: 0 boundaries (edges and surface boundaries), 3 interior mesh (boundaries plus
// iso-parametric lines inside faces and surfaces), 4 normals (boundaries plus short normal segments).
void iwtopo_SetDrawingMode(int mode);
int iwtopo_GetDrawingMode();
