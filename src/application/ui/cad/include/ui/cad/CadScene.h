#pragma once
// CadScene: draws a document's CAD view into whatever OpenGL context is current (compatibility profile:
// fixed-function pipeline, display lists, GLU). The screen view, printing and the tests each make their
// context current and call Paint.
//
// Everything that depends only on the document's geometry (axes, textured mesh, kit geometry or the stored
// boundary lines, octree boxes, wire triangles or point crosses) is compiled into one display list per body
// style, whose name the document keeps together with the style's texture name; contexts of all CAD views
// share these names. The defect cones and the picked point are drawn on every paint. The scene's viewing
// state is copied from the document on the first paint and written back by StoreView.

#include "ui/cad/CadProjection.h"
#include "ui/cad/CadViewState.h"

class CVarnoluxDoc;

namespace ui::cad {

class CadScene {
public:
    explicit CadScene(CVarnoluxDoc& doc);
    CadScene(const CadScene&) = delete;
    CadScene& operator=(const CadScene&) = delete;

    // One frame of width x height device pixels: loads the viewing state on the first call; after a
    // change of the document's CAD revision drops the display list (and refits the view after new
    // geometry); clears to the clear colour and draws.
    void Paint(int width, int height) { Paint(width, height, width, height); }
    // The same frame drawn into width x height device pixels with the projection of a view whose
    // client area is clientWidth x clientHeight (printing: the view's framing, stretched).
    void Paint(int width, int height, int clientWidth, int clientHeight);
    // Background of Paint: dark blue on screen, light grey when printing.
    void SetClearColour(float red, float green, float blue);

    // The viewport and the orthographic projection for width x height; the client rectangle is kept.
    void SetupProjection(int width, int height) { SetupProjection(width, height, width, height); }
    void SetupProjection(int width, int height, int clientWidth, int clientHeight);
    // Draws the scene with the last projection's rectangle (the style's texture and display list made
    // first when they are missing).
    void DrawScene();

    // Fits the current style's boundary lines into the last projection's rectangle. No repaint.
    void ViewFull();
    // Copies the viewing state into the document's stored block (once it was loaded).
    void StoreView();
    // Deletes the current style's display list; the next paint compiles it again.
    void ReleaseDisplayList();
    // Deletes the display list of every body style in use; their textures are kept, so each style still
    // shows the image its texture was made from.
    void ReleaseDisplayLists();
    // Deletes the texture and the display list of every body style in use, except the current one's when
    // keepCurrent.
    void ReleaseGLResources(bool keepCurrent);
    // GL state of a fresh context as printing wants it (light 0 from above right, stippling, point size).
    void InitializePrintContext();

    CadViewState& State() { return state_; }
    const CadViewState& State() const { return state_; }
    const ClientRect& LastClientRect() const { return clientRect_; }
    bool StateLoaded() const { return stateLoaded_; }

    bool showBoxes = false;
    bool showTriangles = false;
    // Index of the defect drawn with a cone twice as long; -1 none.
    int highlightedDefect = -1;

private:
    void LoadState();
    void ApplyProjection();
    void Clear();
    void UpdateTexture();
    void CompileDisplayList();
    void DrawAxes();
    void DrawTexturedMesh();
    void DrawCad();
    void DrawBoundaryLines();
    void DrawOctreeBoxes();
    void DrawWireTrianglesOrCrosses();
    void DrawDefectMarkers();
    void DrawPickedPoint();

    CVarnoluxDoc& doc_;
    CadViewState state_;
    ClientRect clientRect_;
    bool stateLoaded_ = false;
    int seenChangeCount_ = 0;
    float clear_[3] = {0.0f, 0.0f, 0.7f};
};

} // namespace ui::cad
