// What the CAD view draws on every paint over the display list: the defect cones of the last processed
// scan and the point picked in the bitmap view. Drawing reads the defect records and never changes them.
#include "ui/cad/CadScene.h"

#include "document/VarnoluxDoc.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <memory>

namespace ui::cad {

namespace {

struct QuadricDeleter {
    void operator()(GLUquadric* q) const { gluDeleteQuadric(q); }
};
using Quadric = std::unique_ptr<GLUquadric, QuadricDeleter>;

Quadric SmoothQuadric() {
    Quadric q(gluNewQuadric());
    if (q)
        gluQuadricNormals(q.get(), GLU_SMOOTH);
    return q;
}

void DisableMarkerState() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_BLEND);
}

struct ClassColours {
    GLfloat a[4];
    GLfloat b[4];
};

constexpr ClassColours kScannerBand = {{0.1f, 0.05f, 0.05f, 1.0f}, {0.9f, 0.6f, 0.4f, 1.0f}};
constexpr ClassColours kToolArea = {{0.05f, 0.1f, 0.05f, 1.0f}, {0.5f, 0.9f, 0.7f, 1.0f}};

void SetDefectLighting(const ClassColours& c) {
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c.b);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c.a);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
    glLightfv(GL_LIGHT0, GL_AMBIENT, c.a);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, c.b);
    glLightfv(GL_LIGHT0, GL_SPECULAR, c.b);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c.a);
}

// Turns +z onto the unit normal n (no turn when they are parallel).
void TurnZOnto(const IwVector3d& n) {
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(length > 0.0))
        return;
    const IwVector3d u = n * (1.0 / length);
    const IwVector3d axis(-u.y, u.x, 0.0); // z x u
    if (axis.x * axis.x + axis.y * axis.y <= 1e-24)
        return;
    const double c = u.z < -1.0 ? -1.0 : (u.z > 1.0 ? 1.0 : u.z);
    glRotated(std::acos(c) * 180.0 / 3.141592653589793, axis.x, axis.y, axis.z);
}

void DrawCone(GLUquadric* q, double length) {
    gluCylinder(q, 0.0, length / 10.0, length, 50, 2);
    glTranslated(0.0, 0.0, length);
    gluCylinder(q, length / 10.0, 0.0, 0.0, 50, 2);
}

} // namespace

void CadScene::DrawDefectMarkers() {
    const DefectBlock& block = doc_.CurrentDefects;
    DisableMarkerState();
    if (!block.points || !block.normals || !block.records)
        return;
    Quadric quadric = SmoothQuadric();
    if (!quadric)
        return;
    const int count = block.defects.GetSize();
    const double baseLength = doc_.CadSphereRadius / 15.0;
    for (int i = 0; i < count; ++i) {
        const DefectProcessRecord& record = block.records[i];
        if (record.defectClass != 2 && record.defectClass != 3)
            continue;
        SetDefectLighting(record.defectClass == 2 ? kScannerBand : kToolArea);
        const IwVector3d& p = block.points[i];
        glPushMatrix();
        glTranslated(p.x, p.y, p.z);
        TurnZOnto(block.normals[i]);
        DrawCone(quadric.get(), i == highlightedDefect ? 2.0 * baseLength : baseLength);
        glPopMatrix();
        if (record.edgeFound && record.defectClass == 3) {
            const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            const GLfloat diffuse[4] = {0.4f, 0.4f, 1.0f, 1.0f};
            const GLfloat specular[4] = {0.05f, 0.05f, 0.1f, 1.0f};
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
            const IwVector3d& e = record.edgePoint;
            glPushMatrix();
            glTranslated(e.x, e.y, e.z);
            gluSphere(quadric.get(), 5.0 / state_.zoom, 16, 16);
            glPopMatrix();
        }
    }
    DisableMarkerState();
}

void CadScene::DrawPickedPoint() {
    const IwVector3d& p = doc_.PickedPoint;
    if (Quadric quadric = SmoothQuadric()) {
        glPushMatrix();
        glTranslated(p.x, p.y, p.z);
        gluSphere(quadric.get(), 8.0 / state_.zoom, 16, 16);
        glPopMatrix();
    }
    const IwVector3d& m = doc_.LastHitNormal;
    const double length = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
    const IwVector3d end = p + doc_.PickedNormal * length;
    glBegin(GL_LINES);
    glVertex3d(p.x, p.y, p.z);
    glVertex3d(end.x, end.y, end.z);
    glEnd();
}

} // namespace ui::cad
