#include "ui/cad/CadView.h"

#include "document/VarnoluxDoc.h"
#include "ui/base/SharedPrinter.h"
#include "ui/cad/CadPrinting.h"

#include "afx/UiServices.h"
#include "ui/base/CommandIds.h"
#include "ui/base/CommandTable.h"
#include "ui/base/ViewFactory.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPrinter>
#include <QWheelEvent>

#include <GL/gl.h>

#include <map>
#include <vector>

namespace ui::cad {

namespace {

// Milliseconds between spin steps.
constexpr int kSpinInterval = 40;
// Pixels of mouse travel that turn the view by one degree.
constexpr double kPixelsPerDegree = 3.6;

// Each document's CAD views in the order they were made. The first one's timer spins them all, so that
// every pass turns every view once.
std::map<const CVarnoluxDoc*, std::vector<CadView*>>& ViewsByDocument() {
    static std::map<const CVarnoluxDoc*, std::vector<CadView*>> views;
    return views;
}

} // namespace

void RegisterCadView() {
    base::RegisterCommands({
        {kSpin, "Spin", "Turn the body continuously", {}, {}},
        {kNextBodyStyle, "Next Body Style (\"n\" key)", "Show the next body style", {}, {}},
        {kShowBoundingBoxes, "Show Bounding Boxes (\"b\")", "Show the boxes of the triangle octree", {}, {}},
        {kShowTriangles, "Show Triangles (\"w\")", "Show the mesh as wire triangles", {}, {}},
    });
    base::RegisterViewFactory(DocumentViewKind::Cad,
                              [](CVarnoluxDoc& doc, QWidget* parent) { return new CadView(doc, parent); });
}

CadView::CadView(CVarnoluxDoc& doc, QWidget* parent) : GlViewBase(doc, parent), scene_(doc) {
    spinTimer_.setInterval(kSpinInterval);
    QObject::connect(&spinTimer_, &QTimer::timeout, [this] { Document().SpinPass(); });
    AddCommands();
    ViewsByDocument()[&doc].push_back(this);
    if (doc.SpinActive)
        SpinChanged(true);
}

CadView::~CadView() {
    auto& all = ViewsByDocument();
    const auto it = all.find(&Document());
    std::erase(it->second, this);
    if (it->second.empty()) {
        all.erase(it);
        return;
    }
    // The next view takes over a running spin.
    if (spinTimer_.isActive() && Document().SpinActive)
        it->second.front()->spinTimer_.start();
}

std::vector<int> CadView::PopupCommands() const {
    return {kSpin, kNextBodyStyle, kShowBoundingBoxes, kShowTriangles};
}

void CadView::AddCommands() {
    using namespace base::cmd;
    OnCommand(kViewFull, [this] {
        ViewFull();
        update();
    });
    OnCommand(kZoomIn, [this] { ZoomBy(1.1f); });
    OnCommand(kZoomOut, [this] { ZoomBy(0.9f); });
    OnCommand(
        kToggleCadData,
        [this] {
            Document().CadViewCadOverlay = !Document().CadViewCadOverlay;
            ReleaseListsAndRepaint();
        },
        [this](base::CommandUpdate& u) {
            u.Enable();
            u.SetCheck(Document().CadViewCadOverlay == 1);
        });
    OnCommand(kFilePrint, [this] { OnPrint(); });
    OnCommand(
        kSpin, [this] { Document().ToggleSpin(); },
        [this](base::CommandUpdate& u) {
            u.Enable();
            u.SetCheck(Document().SpinActive != 0);
        });
    OnCommand(kNextBodyStyle, [this] { Document().NextBodyStyle(); });
    OnCommand(
        kShowBoundingBoxes, [this] { ToggleBoxes(); },
        [this](base::CommandUpdate& u) {
            u.Enable();
            u.SetCheck(scene_.showBoxes);
        });
    OnCommand(
        kShowTriangles, [this] { ToggleTriangles(); },
        [this](base::CommandUpdate& u) {
            u.Enable();
            u.SetCheck(scene_.showTriangles);
        });
}

void CadView::initializeGL() {
    GlViewBase::initializeGL();
    // The scene sets depth testing where it needs it.
    glDisable(GL_DEPTH_TEST);
}

void CadView::OnSizeGL(int cx, int cy) {
    glViewport(0, 0, cx, cy);
}

void CadView::OnDrawGL() {
    scene_.Paint(ClientWidth(), ClientHeight());
}

void CadView::AddSpin(double degrees) {
    scene_.State().angles[1] += degrees;
    update();
}

void CadView::SpinChanged(bool spinning) {
    if (spinning && ViewsByDocument()[&Document()].front() == this)
        spinTimer_.start();
    else if (!spinning)
        spinTimer_.stop();
}

void CadView::ViewFull() {
    scene_.ViewFull();
}

void CadView::ZoomBy(float factor) {
    scene_.State().zoom = ClampZoom(scene_.State().zoom * static_cast<double>(factor));
    update();
}

void CadView::ReleaseListsAndRepaint() {
    // The modes change only what the lists draw: the textures stay as they were made.
    makeCurrent();
    scene_.ReleaseDisplayLists();
    doneCurrent();
    Document().InvalidateCadViews();
}

void CadView::ToggleBoxes() {
    scene_.showBoxes = !scene_.showBoxes;
    ReleaseListsAndRepaint();
}

void CadView::ToggleTriangles() {
    scene_.showTriangles = !scene_.showTriangles;
    ReleaseListsAndRepaint();
}

void CadView::StepHighlightedDefect(int step) {
    int& highlighted = scene_.highlightedDefect;
    highlighted += step;
    const int count = Document().CurrentDefects.defects.GetSize();
    if (highlighted < -1)
        highlighted = -1;
    if (highlighted >= count)
        highlighted = count - 1;
    CString text(" ");
    if (highlighted > -1)
        text.Format("Highlighting defect %d", highlighted + 1);
    afx::Ui().SetPaneText(0, text);
    highlightText_ = text;
    Document().InvalidateCadViews();
}

void CadView::Invalidate() {
    int& highlighted = scene_.highlightedDefect;
    if (highlighted >= Document().CurrentDefects.defects.GetSize()) {
        // The defects were cleared or replaced by fewer: the status bar no longer names one, unless
        // something else has been shown there since.
        highlighted = -1;
        if (afx::Ui().PaneText(0) == highlightText_)
            afx::Ui().SetPaneText(0, " ");
        highlightText_ = " ";
    }
    GlViewBase::Invalidate();
}

void CadView::BeginDrag(const QPoint& at, bool pan) {
    drag_.Begin(pan ? base::MouseDrag::Mode::Pan : base::MouseDrag::Mode::Rotate, at);
    setCursor(Qt::BlankCursor);
}

void CadView::EndDrag() {
    if (!drag_.Active())
        return;
    drag_.End();
    setCursor(Qt::SizeAllCursor);
    scene_.StoreView();
}

void CadView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        BeginDrag(at, (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0);
        Document().OnUserActivity();
    } else if (event->button() == Qt::MiddleButton) {
        BeginDrag(at, true);
    } else {
        GlViewBase::mousePressEvent(event);
    }
}

void CadView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        EndDrag();
    else
        GlViewBase::mouseReleaseEvent(event);
}

void CadView::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_.Active())
        return;
    const QPoint step = drag_.Step(event->position().toPoint());
    // Panning moves the scene with the pointer: one device pixel spans 2 / zoom scene units.
    const double ratio = devicePixelRatioF();
    CadViewState& state = scene_.State();
    if (drag_.Current() == base::MouseDrag::Mode::Rotate) {
        state.angles[0] += step.y() * ratio / kPixelsPerDegree;
        state.angles[1] += step.x() * ratio / kPixelsPerDegree;
    } else {
        state.panX += static_cast<float>(2.0 * step.x() * ratio / state.zoom);
        state.panY += static_cast<float>(2.0 * step.y() * ratio / state.zoom);
    }
    update();
}

void CadView::wheelEvent(QWheelEvent* event) {
    scene_.State().zoom = ZoomByWheel(scene_.State().zoom, event->angleDelta().y());
    scene_.StoreView();
    update();
    event->accept();
}

void CadView::keyPressEvent(QKeyEvent* event) {
    const bool keypad = (event->modifiers() & Qt::KeypadModifier) != 0;
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    CadViewState& state = scene_.State();
    switch (event->key()) {
    case Qt::Key_PageUp:
        ZoomBy(0.9f);
        break;
    case Qt::Key_PageDown:
        ZoomBy(1.1f);
        break;
    case Qt::Key_Minus:
        if (keypad)
            ZoomBy(0.9f);
        break;
    case Qt::Key_Plus:
        if (keypad)
            ZoomBy(1.1f);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        if (!keypad)
            StepHighlightedDefect(-1);
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        if (!keypad)
            StepHighlightedDefect(1);
        break;
    case Qt::Key_B:
        ToggleBoxes();
        break;
    case Qt::Key_N:
        Document().NextBodyStyle();
        break;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        if (keypad)
            Document().NextBodyStyle();
        break;
    case Qt::Key_T:
    case Qt::Key_W:
    case Qt::Key_F5:
    case Qt::Key_F8:
        ToggleTriangles();
        break;
    case Qt::Key_8:
        if (keypad) {
            control ? state.angles[0] += 5.0 : state.panY -= 10.0f;
            update();
        }
        break;
    case Qt::Key_2:
        if (keypad) {
            control ? state.angles[0] -= 5.0 : state.panY += 10.0f;
            update();
        }
        break;
    case Qt::Key_4:
        if (keypad) {
            control ? state.angles[1] += 5.0 : state.panX -= 10.0f;
            update();
        }
        break;
    case Qt::Key_6:
        if (keypad) {
            control ? state.angles[1] -= 5.0 : state.panX += 10.0f;
            update();
        }
        break;
    default:
        break;
    }
    GlViewBase::keyPressEvent(event);
}

bool CadView::PrintTo(QPrinter& printer) {
    makeCurrent();
    QString error;
    const bool printed = PrintScene(scene_, ClientWidth(), ClientHeight(), printer, error);
    doneCurrent();
    if (!printed)
        AfxMessageBox(CString(error.toUtf8().constData()), MB_OK | MB_ICONERROR);
    update();
    return printed;
}

void CadView::OnPrint() {
    if (base::ChooseOnePagePrint(this))
        PrintTo(base::SharedPrinter());
}

} // namespace ui::cad
