// The per-style display list of the CAD view: axes, textured mesh, kit geometry or boundary lines, octree
// boxes, wire triangles or point crosses.
#include "ui/cad/CadScene.h"

#include "document/VarnoluxDoc.h"
#include "geometry/OctTree.h"
#include "kit/IwGfx.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ui::cad {

using document::kNoTexture;

namespace {

// Styles with this many breps are drawn with the kit's cheapest modes.
constexpr int kManyBreps = 1500;

void Line(double x0, double y0, double z0, double x1, double y1, double z1) {
    glVertex3d(x0, y0, z0);
    glVertex3d(x1, y1, z1);
}

void Vertex(const float* v) {
    glVertex3f(v[0], v[1], v[2]);
}

// Below this share of the image area a typical triangle covers per unit of its own area, a triangle is
// taken as not seen by the sensor.
constexpr double kSeenShare = 0.15;

// Parts of the body that lie before a triangle on its line of sight by less than this share of the
// mesh's extent do not hide it: the line found from the image misses the triangle's centre by rounding.
constexpr double kHiddenShare = 1e-3;

double MeshDiagonal(const float* v, int triangles) {
    if (triangles < 1)
        return 0.0;
    float low[3] = {v[0], v[1], v[2]};
    float high[3] = {v[0], v[1], v[2]};
    for (int i = 0; i < 3 * triangles; ++i)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], v[3 * i + k]);
            high[k] = std::max(high[k], v[3 * i + k]);
        }
    double sum = 0.0;
    for (int k = 0; k < 3; ++k)
        sum += (static_cast<double>(high[k]) - low[k]) * (static_cast<double>(high[k]) - low[k]);
    return std::sqrt(sum);
}

// Whether the sensor sees each triangle. A triangle turned away from the sensor (the body's far side,
// hidden by its near side) sees none of the image: what its texture coordinates point at is the near
// side's picture, or the image's dark background. A triangle seen edge-on (the roof, the sills, the
// arches of a body seen side on) covers next to nothing of the image, and its texture would be a smear
// of the few pixels along one line of it: dark streaks, or the background. Neither is taken as seen: a
// triangle is seen when the mesh does not hide its centre from the sensor and the image area its
// texture coordinates cover, per unit of its own area, is not far below that of the triangles the
// sensor sees best. Triangles past the texture coordinates built so far are not seen.
std::vector<bool> SeenBySensor(CVarnoluxDoc& doc, const float* v, const float* uv, int triangles,
                               int withCoords) {
    std::vector<double> share(static_cast<size_t>(triangles), 0.0);
    std::vector<double> found;
    for (int t = 0; t < triangles && 3 * t + 2 < withCoords; ++t) {
        const float* a = v + 9 * t;
        const double e1[3] = {a[3] - a[0], a[4] - a[1], a[5] - a[2]};
        const double e2[3] = {a[6] - a[0], a[7] - a[1], a[8] - a[2]};
        const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const double area = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        const float* p = uv + 6 * t;
        const double image = std::abs((p[2] - p[0]) * (p[5] - p[1]) - (p[4] - p[0]) * (p[3] - p[1]));
        if (area > 0.0 && std::isfinite(image / area)) {
            share[static_cast<size_t>(t)] = image / area;
            found.push_back(image / area);
        }
    }
    std::vector<bool> seen(static_cast<size_t>(triangles), false);
    if (found.empty())
        return seen;
    // The best-seen tenth sets the measure, so that a few stretched triangles do not.
    const auto at = found.begin() + static_cast<std::ptrdiff_t>(found.size() * 9 / 10);
    std::nth_element(found.begin(), at, found.end());
    // Coordinates that cover no image area at all tell nothing of what the sensor sees: all take it.
    if (!(*at > 0.0)) {
        for (int t = 0; t < triangles && 3 * t + 2 < withCoords; ++t)
            seen[static_cast<size_t>(t)] = true;
        return seen;
    }
    const double limit = kSeenShare * *at;
    const double tolerance = kHiddenShare * MeshDiagonal(v, triangles);
    for (size_t t = 0; t < share.size(); ++t) {
        if (!(share[t] > limit))
            continue;
        const float* a = v + 9 * t;
        const float centre[3] = {(a[0] + a[3] + a[6]) / 3.0f, (a[1] + a[4] + a[7]) / 3.0f,
                                 (a[2] + a[5] + a[8]) / 3.0f};
        seen[t] = doc.SensorSees(centre, tolerance);
    }
    return seen;
}

} // namespace

void CadScene::CompileDisplayList() {
    const int s = doc_.CurrentStyle;
    const GLuint list = glGenLists(1);
    doc_.CadDisplayLists[s] = static_cast<int>(list);
    glNewList(list, GL_COMPILE);
    // Only the mesh is textured: the axes keep their own colours.
    glDisable(GL_TEXTURE_2D);
    DrawAxes();
    DrawTexturedMesh();
    glDisable(GL_TEXTURE_2D);
    if (doc_.CadViewCadOverlay)
        DrawCad();
    if (showBoxes)
        DrawOctreeBoxes();
    DrawWireTrianglesOrCrosses();
    glColor3f(1.0f, 1.0f, 0.0f);
    glEndList();
}

void CadScene::DrawAxes() {
    const IwVector3d& r = doc_.ReferencePoint;
    glPushMatrix();
    glTranslated(r.x, r.y, r.z);
    glBegin(GL_LINES);
    glColor3f(50.0f, 0.0f, 0.0f);
    Line(0, 0, 0, 50, 0, 0);
    Line(50, 0, 0, 45, 5, 0);
    Line(50, 0, 0, 45, -5, 0);
    glColor3f(0.0f, 50.0f, 0.0f);
    Line(0, 0, 0, 0, 50, 0);
    Line(0, 50, 0, 5, 45, 0);
    Line(0, 50, 0, -5, 45, 0);
    glColor3f(0.0f, 0.0f, 50.0f);
    Line(0, 0, 0, 0, 0, 50);
    Line(0, 0, 50, 0, 5, 45);
    Line(0, 0, 50, 0, -5, 45);
    glEnd();
    glPopMatrix();
}

void CadScene::DrawTexturedMesh() {
    const int s = doc_.CurrentStyle;
    const CArray<float, float>& mesh = doc_.CadMeshes[s];
    if (mesh.GetSize() < 1 || !doc_.MeshFromRaw)
        return;
    const CArray<float, float>& coords = doc_.TextureCoords[s];
    const IwVector3d& r = doc_.ReferencePoint;
    glPushMatrix();
    glTranslated(r.x, r.y, r.z);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const bool textured = doc_.CadTextureNames[s] != kNoTexture;
    if (textured) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(doc_.CadTextureNames[s]));
    }
    const GLfloat modelAmbient[4] = {0.65f, 0.65f, 0.65f, 1.0f};
    const GLfloat light[4] = {0.05f, 0.05f, 0.05f, 1.0f};
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
    glLightfv(GL_LIGHT0, GL_AMBIENT, light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light);
    glLightfv(GL_LIGHT0, GL_SPECULAR, light);
    glMaterialfv(GL_FRONT, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT, GL_SPECULAR, white);
    glMaterialf(GL_FRONT, GL_SHININESS, 0.0f);
    const float* v = mesh.GetData();
    const float* uv = coords.GetData();
    const int triangles = mesh.GetSize() / 9;
    const int withCoords = coords.GetSize() / 2;
    // The triangles the sensor sees take the image; the others are drawn lit, without it.
    const std::vector<bool> seen = textured ? SeenBySensor(doc_, v, uv, triangles, withCoords)
                                            : std::vector<bool>(static_cast<size_t>(triangles));
    if (textured) {
        glBegin(GL_TRIANGLES);
        for (int t = 0; t < triangles; ++t) {
            if (!seen[static_cast<size_t>(t)])
                continue;
            for (int i = 3 * t; i < 3 * t + 3; ++i) {
                glTexCoord2f(uv[2 * i], uv[2 * i + 1]);
                Vertex(v + 3 * i);
            }
        }
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < triangles; ++t) {
        if (seen[static_cast<size_t>(t)])
            continue;
        for (int i = 3 * t; i < 3 * t + 3; ++i)
            Vertex(v + 3 * i);
    }
    glEnd();
    glPopMatrix();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
}

void CadScene::DrawCad() {
    const int s = doc_.CurrentStyle;
    if (doc_.CadBreps[s].GetSize() >= kManyBreps) {
        state_.shadedMode = 2;
        state_.topologyMode = 0;
        state_.surfaceMode = 2;
    }
    doc_.HookKitDebugPrint();
    iwsurf_SetDrawingMode(state_.surfaceMode);
    iwgfx_SetShadedMode(state_.shadedMode);
    iwtopo_SetDrawingMode(state_.topologyMode);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_AUTO_NORMAL);
    glDisable(GL_NORMALIZE);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_FLAT);
    glLineWidth(1.0f);
    if (doc_.PointsPerLine[s].GetSize() > 0) {
        DrawBoundaryLines();
    } else {
        // The kit draws into the list and hands each polyline to the document, which keeps it as a
        // boundary line; later lists draw the stored lines.
        const int output = iwgfx_GetOpenGLOutput();
        iwgfx_SetOpenGLOutput(1);
        doc_.CaptureBoundaryLines();
        iwgfx_SetOpenGLOutput(output);
    }
    iwgfx_SetDrawPolyLineCallBack(nullptr);
}

void CadScene::DrawBoundaryLines() {
    const int s = doc_.CurrentStyle;
    const CArray<std::int32_t, std::int32_t>& counts = doc_.PointsPerLine[s];
    const CArray<float, float>& points = doc_.BoundaryPoints[s];
    const float* p = points.GetData();
    const long available = points.GetSize() / 3;
    long next = 0;
    glColor3f(1.0f, 1.0f, 0.0f);
    for (int line = 0; line < counts.GetSize(); ++line) {
        const long n = counts[line] > 0 ? counts[line] : 0;
        const long end = next + n < available ? next + n : available;
        glBegin(GL_LINE_STRIP);
        for (long i = next; i < end; ++i)
            Vertex(p + 3 * i);
        glEnd();
        next = end;
    }
}

void CadScene::DrawOctreeBoxes() {
    glColor3f(0.0f, 1.0f, 1.0f);
    OctTree::ForEachNode(
        doc_.OctreeRoots[doc_.CurrentStyle],
        [](const OctTreeBox& b, int) {
            const double x[2] = {b.xMin, b.xMax};
            for (double xf : x) {
                glBegin(GL_LINE_LOOP);
                glVertex3d(xf, b.yMin, b.zMin);
                glVertex3d(xf, b.yMax, b.zMin);
                glVertex3d(xf, b.yMax, b.zMax);
                glVertex3d(xf, b.yMin, b.zMax);
                glEnd();
            }
            glBegin(GL_LINES);
            Line(b.xMin, b.yMin, b.zMin, b.xMax, b.yMin, b.zMin);
            Line(b.xMin, b.yMax, b.zMin, b.xMax, b.yMax, b.zMin);
            Line(b.xMin, b.yMax, b.zMax, b.xMax, b.yMax, b.zMax);
            Line(b.xMin, b.yMin, b.zMax, b.xMax, b.yMin, b.zMax);
            glEnd();
        },
        0);
}

void CadScene::DrawWireTrianglesOrCrosses() {
    const CArray<float, float>& mesh = doc_.CadMeshes[doc_.CurrentStyle];
    const float* v = mesh.GetData();
    glColor3f(1.0f, 0.5f, 1.0f);
    if (doc_.MeshFromRaw) {
        if (!showTriangles)
            return;
        const int triangles = mesh.GetSize() / 9;
        for (int t = 0; t < triangles; ++t) {
            const float* a = v + 9 * t;
            glBegin(GL_LINE_STRIP);
            Vertex(a);
            Vertex(a + 3);
            Vertex(a + 6);
            Vertex(a);
            glEnd();
        }
        return;
    }
    // Every point of a PC mesh gets its cross, the last one included.
    const int points = mesh.GetSize() / 3;
    for (int i = 0; i < points; ++i) {
        const float x = v[3 * i];
        const float y = v[3 * i + 1];
        const float z = v[3 * i + 2];
        glBegin(GL_LINE_STRIP);
        glVertex3f(x - 0.1f, y - 0.1f, z);
        glVertex3f(x + 0.1f, y + 0.1f, z);
        glEnd();
        glBegin(GL_LINE_STRIP);
        glVertex3f(x - 0.1f, y + 0.1f, z);
        glVertex3f(x + 0.1f, y - 0.1f, z);
        glEnd();
    }
}

} // namespace ui::cad
