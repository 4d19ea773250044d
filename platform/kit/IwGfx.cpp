#include "kit/IwGfx.h"
#include "IwGfxOutput.h"
#include "IwReportRouting.h"
#include "kit/IwGfxOpenGL.h"

#include <string>

int KitCallerColourSwitch = 0;

namespace {

struct GfxState {
    IwDrawPolyLineCallBack polyline = nullptr;
    IwDebugPrintCallBack debugPrint = nullptr;
    void* debugUser = nullptr;
    int openGLOutput = 0;
    int surfaceMode = 2;
    int shadedMode = 2;
    int topologyMode = 0;
};

GfxState& State() {
    static GfxState state;
    return state;
}

} // namespace

void iwgfx_Initialize() {
    GfxState& s = State();
    s.surfaceMode = 2;
    s.shadedMode = 2;
    s.topologyMode = 0;
}

void iwgfx_SetDrawPolyLineCallBack(IwDrawPolyLineCallBack callback) {
    State().polyline = callback;
}

IwDrawPolyLineCallBack iwgfx_GetDrawPolyLineCallBack() {
    return State().polyline;
}

void iwgfx_SetDebugPrintCallBack(IwDebugPrintCallBack callback, void* userData) {
    State().debugPrint = callback;
    State().debugUser = userData;
}

void iwgfx_DebugPrint(const char* text) {
    GfxState& s = State();
    if (s.debugPrint == nullptr || text == nullptr) {
        return;
    }
    std::string buffer(text);
    s.debugPrint(buffer.data(), s.debugUser);
}

bool iwgfx_HasDebugPrint() {
    return State().debugPrint != nullptr;
}

void iwgfx_SetOpenGLOutput(int on) {
    State().openGLOutput = on ? 1 : 0;
}

int iwgfx_GetOpenGLOutput() {
    return State().openGLOutput;
}

void iwsurf_SetDrawingMode(int mode) {
    State().surfaceMode = mode;
}

int iwsurf_GetDrawingMode() {
    return State().surfaceMode;
}

void iwgfx_SetShadedMode(int mode) {
    State().shadedMode = mode;
}

int iwgfx_GetShadedMode() {
    return State().shadedMode;
}

void iwtopo_SetDrawingMode(int mode) {
    State().topologyMode = mode;
}

int iwtopo_GetDrawingMode() {
    return State().topologyMode;
}

void iwgfx_EmitPolyline(const std::vector<IwVector3d>& points) {
    if (points.size() < 2) {
        return;
    }
    GfxState& s = State();
    std::vector<double> buffer;
    buffer.reserve(points.size() * 3);
    for (const IwVector3d& p : points) {
        buffer.insert(buffer.end(), {p.x, p.y, p.z});
    }
    const long count = static_cast<long>(points.size());
    if (s.openGLOutput) {
        iwgl_DrawPolyline(buffer.data(), count);
    }
    if (s.polyline != nullptr) {
        s.polyline(buffer.data(), count);
    }
}

void iwgfx_EmitTriangles(const std::vector<IwVector3d>& vertices, const std::vector<IwVector3d>& normals,
                         bool filled) {
    if (!State().openGLOutput || vertices.size() < 3 || normals.size() != vertices.size()) {
        return;
    }
    std::vector<double> v, n;
    v.reserve(vertices.size() * 3);
    n.reserve(vertices.size() * 3);
    for (size_t i = 0; i < vertices.size(); ++i) {
        v.insert(v.end(), {vertices[i].x, vertices[i].y, vertices[i].z});
        n.insert(n.end(), {normals[i].x, normals[i].y, normals[i].z});
    }
    iwgl_DrawTriangles(v.data(), n.data(), static_cast<long>(vertices.size()), filled);
}

void iwgfx_EmitColour(double red, double green, double blue) {
    if (State().openGLOutput && KitCallerColourSwitch == 0) {
        iwgl_SetColourAndWidth(red, green, blue, 1.0f);
    }
}
