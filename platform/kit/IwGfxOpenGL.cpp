#include "kit/IwGfxOpenGL.h"

#include <GL/gl.h>

void iwgl_DrawPolyline(const double* points, long count) {
    glBegin(GL_LINE_STRIP);
    for (long i = 0; i < count; ++i) {
        glVertex3dv(points + 3 * i);
    }
    glEnd();
}

void iwgl_DrawTriangles(const double* vertices, const double* normals, long vertexCount, bool filled) {
    if (filled) {
        glBegin(GL_TRIANGLES);
        for (long i = 0; i < vertexCount; ++i) {
            glNormal3dv(normals + 3 * i);
            glVertex3dv(vertices + 3 * i);
        }
        glEnd();
        return;
    }
    for (long i = 0; i + 2 < vertexCount; i += 3) {
        glBegin(GL_LINE_LOOP);
        glVertex3dv(vertices + 3 * i);
        glVertex3dv(vertices + 3 * i + 3);
        glVertex3dv(vertices + 3 * i + 6);
        glEnd();
    }
}

void iwgl_SetColourAndWidth(double red, double green, double blue, float lineWidth) {
    glColor3d(red, green, blue);
    glLineWidth(lineWidth);
}
