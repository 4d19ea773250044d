#pragma once
// The CAD view: the document's CAD scene on the OpenGL view base, turned and panned by dragging, zoomed by
// the wheel and keys, with its commands, pop-up menu, spin and printing. Every change of the viewing state
// made by the mouse or wheel is stored with the document.

#include "ui/cad/CadScene.h"

#include "ui/base/GlViewBase.h"
#include "ui/base/MouseDrag.h"

#include "afx/CString.h"

#include <QPoint>
#include <QTimer>

class QPrinter;

namespace ui::cad {

// Commands of the CAD view and its pop-up menu.
inline constexpr int kSpin = 32784;
inline constexpr int kNextBodyStyle = 32883;
inline constexpr int kShowBoundingBoxes = 32884;
inline constexpr int kShowTriangles = 32885;

// Gives the CAD view's commands their table entries and registers the view's factory.
void RegisterCadView();

class CadView : public base::GlViewBase {
public:
    CadView(CVarnoluxDoc& doc, QWidget* parent);
    ~CadView() override;

    DocumentViewKind Kind() const override { return DocumentViewKind::Cad; }
    std::vector<int> PopupCommands() const override;
    void AddSpin(double degrees) override;
    void SpinChanged(bool spinning) override;
    void ViewFull() override;
    // Also lets go of a highlighted defect that the document no longer has.
    void Invalidate() override;

    CadScene& Scene() { return scene_; }
    // Prints the view on printer; false after telling the operator why nothing was printed.
    bool PrintTo(QPrinter& printer);

    void ZoomBy(float factor);
    void ToggleBoxes();
    void ToggleTriangles();
    // Moves the highlighted defect by step (-1 previous, +1 next) and shows it in the status bar.
    void StepHighlightedDefect(int step);

protected:
    void initializeGL() override;
    void OnSizeGL(int cx, int cy) override;
    void OnDrawGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void AddCommands();
    void ReleaseListsAndRepaint();
    void BeginDrag(const QPoint& at, bool pan);
    void EndDrag();
    void OnPrint();

    CadScene scene_;
    QTimer spinTimer_;
    base::MouseDrag drag_;
    CString highlightText_; // what the view last wrote on the status bar about its highlighted defect
};

} // namespace ui::cad
