#include "ui/cad/CadScene.h"

#include "document/VarnoluxDoc.h"

#include <GL/gl.h>

namespace ui::cad {

using document::kNoDisplayList;
using document::kNoTexture;

CadScene::CadScene(CVarnoluxDoc& doc) : doc_(doc) {}

void CadScene::SetClearColour(float red, float green, float blue) {
    clear_[0] = red;
    clear_[1] = green;
    clear_[2] = blue;
}

void CadScene::LoadState() {
    state_.LoadFrom(doc_);
    stateLoaded_ = true;
}

void CadScene::Clear() {
    glClearColor(clear_[0], clear_[1], clear_[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CadScene::Paint(int width, int height, int clientWidth, int clientHeight) {
    if (!stateLoaded_)
        LoadState();
    SetupProjection(width, height, clientWidth, clientHeight);
    const int revision = doc_.CadRevision;
    if (revision > seenChangeCount_) {
        ReleaseDisplayList();
        if (revision - seenChangeCount_ >= 100) {
            // New geometry: the first drawing collects the kit's lines, which the fit then measures. Geometry
            // without lines (a file the kit refused, or one without surfaces) leaves the view where it was.
            Clear();
            DrawScene();
            IwExtent3d lines;
            if (doc_.GetBoundaryLinesExtent(lines))
                ViewFull();
        }
        StoreView();
        seenChangeCount_ = revision;
    }
    Clear();
    DrawScene();
    glFinish();
}

void CadScene::SetupProjection(int width, int height, int clientWidth, int clientHeight) {
    glViewport(0, 0, width, height);
    clientRect_ = GrownClientRect(clientWidth, clientHeight);
    ApplyProjection();
}

void CadScene::ApplyProjection() {
    const OrthoBox box = ProjectionFor(state_, clientRect_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(box.left, box.right, box.bottom, box.top, box.nearZ, box.farZ);
    glMatrixMode(GL_MODELVIEW);
}

void CadScene::DrawScene() {
    const int s = doc_.CurrentStyle;
    UpdateTexture();
    ApplyProjection();
    double viewFrame[16];
    ModelViewMatrix(state_, viewFrame);
    glPushMatrix();
    glLoadIdentity();
    glMultMatrixd(viewFrame);
    glLineWidth(1.0f);
    if (doc_.CadDisplayLists[s] == kNoDisplayList)
        CompileDisplayList();
    glCallList(static_cast<GLuint>(doc_.CadDisplayLists[s]));
    if (doc_.CurrentDefects.step2Done)
        DrawDefectMarkers();
    if (doc_.PickedPointValid == 1)
        DrawPickedPoint();
    glPopMatrix();
}

void CadScene::UpdateTexture() {
    const int s = doc_.CurrentStyle;
    if (doc_.RefreshTextureBitmap()) {
        if (doc_.CadTextureNames[s] != kNoTexture) {
            const GLuint name = static_cast<GLuint>(doc_.CadTextureNames[s]);
            glDeleteTextures(1, &name);
            doc_.CadTextureNames[s] = kNoTexture;
        }
        ReleaseDisplayList();
    }
    const imaging::CDib* bitmap = doc_.TextureBitmap;
    if (doc_.CadTextureNames[s] != kNoTexture || !bitmap || !bitmap->HasPixels() || bitmap->BitCount() != 8)
        return;
    glEnable(GL_TEXTURE_2D);
    GLuint name = 0;
    glGenTextures(1, &name);
    doc_.CadTextureNames[s] = static_cast<int>(name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Rows of an 8-bit bitmap are padded to 4 bytes, OpenGL's default unpacking.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, 1, bitmap->Width(), bitmap->Height(), 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 bitmap->Bits());
}

void CadScene::ViewFull() {
    IwExtent3d extent;
    const bool lines = doc_.GetBoundaryLinesExtent(extent);
    FitView(state_, clientRect_, lines ? &extent : nullptr);
}

void CadScene::StoreView() {
    if (stateLoaded_)
        state_.StoreTo(doc_);
}

void CadScene::ReleaseDisplayList() {
    int& list = doc_.CadDisplayLists[doc_.CurrentStyle];
    if (list != kNoDisplayList) {
        glDeleteLists(static_cast<GLuint>(list), 1);
        list = kNoDisplayList;
    }
}

void CadScene::ReleaseDisplayLists() {
    for (int s = 0; s < doc_.StyleCount && s < document::kMaxBodyStyles; ++s)
        if (doc_.CadDisplayLists[s] != kNoDisplayList) {
            glDeleteLists(static_cast<GLuint>(doc_.CadDisplayLists[s]), 1);
            doc_.CadDisplayLists[s] = kNoDisplayList;
        }
}

void CadScene::ReleaseGLResources(bool keepCurrent) {
    for (int s = 0; s < doc_.StyleCount && s < document::kMaxBodyStyles; ++s) {
        if (keepCurrent && s == doc_.CurrentStyle)
            continue;
        if (doc_.CadTextureNames[s] != kNoTexture) {
            const GLuint name = static_cast<GLuint>(doc_.CadTextureNames[s]);
            glDeleteTextures(1, &name);
            doc_.CadTextureNames[s] = kNoTexture;
        }
        if (doc_.CadDisplayLists[s] != kNoDisplayList) {
            glDeleteLists(static_cast<GLuint>(doc_.CadDisplayLists[s]), 1);
            doc_.CadDisplayLists[s] = kNoDisplayList;
        }
    }
}

void CadScene::InitializePrintContext() {
    glClearColor(0.0f, 0.0f, 0.7f, 1.0f);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat position[4] = {100.0f, 100.0f, 100.0f, 0.0f};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, white);
    glPopMatrix();
    glEnable(GL_LIGHT0);
    glEnable(GL_LINE_STIPPLE);
    glPointSize(5.0f);
    glClearDepth(1.0);
}

} // namespace ui::cad
