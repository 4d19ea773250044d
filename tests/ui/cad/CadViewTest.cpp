// The CAD view widget under Xvfb: real mouse, wheel and key events, commands, spin, two views of one
// document, printing; what it shows is read back from its framebuffer.
#include "ui/cad/CadView.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "document/VarnoluxDoc.h"
#include "geometry/OctTree.h"
#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"
#include "ui/base/GlViewBase.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

using namespace ui::cad;

class CadViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home_;
    std::shared_ptr<afx::RecordingUiServices> ui_ = std::make_shared<afx::RecordingUiServices>();
    std::unique_ptr<CVarnoluxDoc> doc_;

    // A 120 x 120 square of grey 200 at the origin, one pixel per scene unit.
    void MakeDocument() {
        doc_ = std::make_unique<CVarnoluxDoc>();
        const float h = 60.0f;
        const float mesh[18] = {-h, -h, 0, h, -h, 0, h, h, 0, -h, -h, 0, h, h, 0, -h, h, 0};
        doc_->CadMeshes[0].SetSize(18);
        std::copy(mesh, mesh + 18, doc_->CadMeshes[0].GetData());
        doc_->OctreeRoots[0] = OctTree::Build(mesh, 18);
        delete doc_->SensorBitmaps[0];
        auto* sensor = new imaging::CDib(300, 200, 8);
        sensor->CreateSection();
        sensor->Fill(200);
        doc_->SensorBitmaps[0] = sensor;
        doc_->TextureStale[0] = 1;
        doc_->CadViewZoom = 2.0f;
    }

    static std::unique_ptr<CadView> Show(CVarnoluxDoc& doc) {
        auto view = std::make_unique<CadView>(doc, nullptr);
        view->resize(200, 200);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

    // Pixels of the mesh's grey (lit texture) in the view's frame.
    static int MeshPixels(CadView& view) {
        const QImage frame = view.grabFramebuffer();
        int count = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb c = frame.pixel(x, y);
                if (qRed(c) > 100 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c))
                    ++count;
            }
        return count;
    }

    static int Colour(CadView& view, int r, int g, int b) {
        const QImage frame = view.grabFramebuffer();
        int count = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb c = frame.pixel(x, y);
                if (std::abs(qRed(c) - r) <= 2 && std::abs(qGreen(c) - g) <= 2 && std::abs(qBlue(c) - b) <= 2)
                    ++count;
            }
        return count;
    }

private slots:
    void initTestCase() { RegisterCadView(); }
    void init() {
        QVERIFY(home_.isValid());
        afx::SetStartupFolder(home_.path().toUtf8().constData());
        afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
        afx::SetUi(ui_);
        MakeDocument();
    }
    void cleanup() {
        doc_.reset();
        afx::SetUi(nullptr);
    }

    void dragTurnsAndPansAndTheWheelZooms() {
        auto view = Show(*doc_);
        QVERIFY(view);
        const int flat = MeshPixels(*view);
        QVERIFY2(flat > 10000, qPrintable(QString::number(flat)));

        // 216 pixels to the right turn the square by 60 degrees about y: it looks half as wide.
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(10, 100));
        QTest::mouseMove(view.get(), QPoint(226, 100));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(226, 100));
        QCOMPARE(doc_->CadViewRotation[1], 60.0);
        const int turned = MeshPixels(*view);
        QVERIFY2(std::abs(turned - flat / 2) < flat / 10, qPrintable(QString("%1 %2").arg(flat).arg(turned)));

        // Shift pans instead, by 2 / zoom units a pixel.
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 100));
        QTest::mouseMove(view.get(), QPoint(110, 100));
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(110, 100));
        QCOMPARE(doc_->CadViewRotation[1], 60.0);
        QCOMPARE(doc_->CadViewPanX, 10.0f);
        // The middle button always pans.
        QTest::mousePress(view.get(), Qt::MiddleButton, {}, QPoint(100, 100));
        QTest::mouseMove(view.get(), QPoint(100, 130));
        QTest::mouseRelease(view.get(), Qt::MiddleButton, {}, QPoint(100, 130));
        QCOMPARE(doc_->CadViewRotation[0], 0.0);
        QCOMPARE(doc_->CadViewPanY, 30.0f);

        // One notch in: 1.1 times, stored; a long turn out never reaches zero.
        QWheelEvent in(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &in);
        QCOMPARE(doc_->CadViewZoom, 2.2f);
        QWheelEvent out(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, -120000),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &out);
        QVERIFY(doc_->CadViewZoom > 0.0f);
        QCOMPARE(MeshPixels(*view), 0);

        // Keys: Page Down zooms in, Ctrl with keypad 8 turns about x; neither is stored by itself.
        const float zoom = view->Scene().State().zoom;
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        QCOMPARE(view->Scene().State().zoom, zoom * 1.1f);
        QTest::keyClick(view.get(), Qt::Key_8, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(view->Scene().State().angles[0], 5.0);
        QCOMPARE(doc_->CadViewRotation[0], 0.0);
    }

    void aRefusedIgesFileLeavesTheViewWhereItWas() {
        auto view = Show(*doc_);
        QVERIFY(view);
        QTest::keyClick(view.get(), Qt::Key_PageUp);
        QTest::mousePress(view.get(), Qt::MiddleButton, {}, QPoint(100, 100));
        QTest::mouseMove(view.get(), QPoint(110, 95));
        QTest::mouseRelease(view.get(), Qt::MiddleButton, {}, QPoint(110, 95));
        const QImage before = view->grabFramebuffer();
        const CadViewState state = view->Scene().State();
        QVERIFY(MeshPixels(*view) > 5000);

        // The same square as the body's mesh beside a file the kit refuses: the body stays as it was shown.
        {
            QFile igs(home_.filePath("refused.igs"));
            QVERIFY(igs.open(QIODevice::WriteOnly));
            igs.write("this is not an IGES file\n");
            QFile raw(home_.filePath("refused.raw"));
            QVERIFY(raw.open(QIODevice::WriteOnly));
            raw.write("Object square\n-60 -60 0 60 -60 0 60 60 0\n-60 -60 0 60 60 0 -60 60 0\n");
        }
        ui_->ChooseFileNext(CString(home_.filePath("refused.igs").toUtf8().constData()));
        doc_->OnReadIgsDataFile();
        QCOMPARE(ui_->Messages().size(), size_t(1));
        const QImage after = view->grabFramebuffer();
        QCOMPARE(view->Scene().State().zoom, state.zoom);
        QCOMPARE(view->Scene().State().panX, state.panX);
        QCOMPARE(view->Scene().State().panY, state.panY);
        QCOMPARE(doc_->CadViewZoom, state.zoom);
        QCOMPARE(after, before);
    }

    void twoViewsOfOneDocumentDrawTheSameLists() {
        auto first = Show(*doc_);
        QVERIFY(first);
        const QImage a = first->grabFramebuffer();
        const int list = doc_->CadDisplayLists[0];
        QVERIFY(list != document::kNoDisplayList);
        auto second = Show(*doc_);
        QVERIFY(second);
        const QImage b = second->grabFramebuffer();
        QCOMPARE(doc_->CadDisplayLists[0], list);
        QCOMPARE(a.pixel(100, 100), b.pixel(100, 100));
        QVERIFY(MeshPixels(*second) > 10000);

        // One spin turns both; when the view that drives it closes, the other keeps turning.
        QVERIFY(first->ExecuteCommand(kSpin));
        QTRY_VERIFY(first->Scene().State().angles[1] >= 9.0);
        QCOMPARE(second->Scene().State().angles[1], first->Scene().State().angles[1]);
        first.reset();
        const double before = second->Scene().State().angles[1];
        QTRY_VERIFY(second->Scene().State().angles[1] >= before + 9.0);
        QVERIFY(second->ExecuteCommand(kSpin));
    }

    void popupMenuShowsTheViewCommandsAndRunsTheChosenOne() {
        auto view = Show(*doc_);
        QVERIFY(view);
        QVERIFY(view->ExecuteCommand(kSpin));
        ui::base::CommandLayer::Instance().SetRoute(
            [&view] { return std::vector<ui::base::CommandTarget*>{view.get()}; });
        QStringList texts;
        QList<bool> checks;
        QTimer::singleShot(200, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* action : menu->actions()) {
                texts << action->text();
                checks << action->isChecked();
            }
            // The third item: "Show Bounding Boxes".
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), view->mapToGlobal(QPoint(50, 50)));
        QApplication::sendEvent(view.get(), &event);
        ui::base::CommandLayer::Instance().SetRoute({});
        QCOMPARE(texts, QStringList({"Spin", "Next Body Style (\"n\" key)", "Show Bounding Boxes (\"b\")",
                                     "Show Triangles (\"w\")"}));
        QCOMPARE(checks, QList<bool>({true, false, false, false}));
        QVERIFY(view->Scene().showBoxes);
        QVERIFY(Colour(*view, 0, 255, 255) > 50);
        QVERIFY(view->ExecuteCommand(kSpin));
    }

    void commandsShowTheirStateAndBoxesAppear() {
        auto view = Show(*doc_);
        QVERIFY(view);
        ui::base::CommandUpdate boxes(kShowBoundingBoxes);
        QVERIFY(view->UpdateCommand(boxes));
        QVERIFY(boxes.Enabled());
        QVERIFY(!boxes.Checked());
        QCOMPARE(Colour(*view, 0, 255, 255), 0);
        QVERIFY(view->ExecuteCommand(kShowBoundingBoxes));
        ui::base::CommandUpdate after(kShowBoundingBoxes);
        view->UpdateCommand(after);
        QVERIFY(after.Checked());
        QVERIFY(Colour(*view, 0, 255, 255) > 50);
        QCOMPARE(view->PopupCommands(),
                 (std::vector<int>{kSpin, kNextBodyStyle, kShowBoundingBoxes, kShowTriangles}));

        // Spin turns the view on its timer, with no event pump of its own, until chosen again.
        QVERIFY(view->ExecuteCommand(kSpin));
        ui::base::CommandUpdate spin(kSpin);
        view->UpdateCommand(spin);
        QVERIFY(spin.Checked());
        QTRY_VERIFY(view->Scene().State().angles[1] >= 9.0);
        QVERIFY(view->ExecuteCommand(kSpin));
        const double stopped = view->Scene().State().angles[1];
        QTest::qWait(200);
        QCOMPARE(view->Scene().State().angles[1], stopped);
        QCOMPARE(std::fmod(stopped, 3.0), 0.0);
    }

    // The key b redraws with the boxes and leaves the body as it was, even when the document's texture
    // bitmap has since been made from another image for another style: the style keeps its texture.
    void boxesLeaveTheBodysTextureAsItWas() {
        auto view = Show(*doc_);
        QVERIFY(view);
        const QImage plain = view->grabFramebuffer();
        QVERIFY(MeshPixels(*view) > 10000);

        // A second style shown on sensor 1, whose image is the dark background where the square is; then
        // the first style is current again with its texture unchanged, as after a scan of that style.
        doc_->StyleCount = 2;
        delete doc_->SensorBitmaps[1];
        auto* dark = new imaging::CDib(300, 200, 8);
        dark->CreateSection();
        dark->Fill(24);
        doc_->SensorBitmaps[1] = dark;
        doc_->CurrentStyle = 1;
        doc_->ShowSensor(1);
        view->grabFramebuffer();
        doc_->CurrentStyle = 0;
        QCOMPARE(view->grabFramebuffer(), plain);

        QTest::keyClick(view.get(), Qt::Key_B);
        QVERIFY(view->Scene().showBoxes);
        const QImage boxes = view->grabFramebuffer();
        const auto edge = [&boxes](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb c = boxes.pixel(x + dx, y + dy);
                    if (qRed(c) < 60 && qGreen(c) > 200 && qBlue(c) > 200)
                        return true;
                }
            return false;
        };
        int compared = 0;
        int changed = 0;
        for (int y = 1; y < plain.height() - 1; ++y)
            for (int x = 1; x < plain.width() - 1; ++x) {
                const QRgb c = plain.pixel(x, y);
                if (!(qRed(c) > 100 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) || edge(x, y))
                    continue;
                ++compared;
                changed += boxes.pixel(x, y) != c ? 1 : 0;
            }
        QVERIFY2(compared > 2000, qPrintable(QString::number(compared)));
        QVERIFY2(changed == 0,
                 qPrintable(QStringLiteral("%1 of %2 body pixels changed").arg(changed).arg(compared)));
        QTest::keyClick(view.get(), Qt::Key_B);
        QVERIFY(!view->Scene().showBoxes);
        QCOMPARE(view->grabFramebuffer(), plain);
    }

    void arrowKeysHighlightDefectsWithinTheList() {
        for (int i = 0; i < 3; ++i)
            doc_->CurrentDefects.defects.Add(std::calloc(1, 20));
        auto view = Show(*doc_);
        QVERIFY(view);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(view.get(), Qt::Key_Right);
        QCOMPARE(view->Scene().highlightedDefect, 2);
        QCOMPARE(ui_->PaneText(0).str(), std::string("Highlighting defect 3"));
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(view.get(), Qt::Key_Left);
        QCOMPARE(view->Scene().highlightedDefect, -1);
        QCOMPARE(ui_->PaneText(0).str(), std::string(" "));
    }

    // The printed page shows what the screen shows, the same way up: a triangle pointing up on screen
    // points up on paper, at the same place in the picture.
    void printedPageMatchesTheScreensPicture() {
        const float triangle[9] = {-60, -60, 0, 60, -60, 0, 0, 60, 0};
        doc_->CadMeshes[0].SetSize(9);
        std::copy(triangle, triangle + 9, doc_->CadMeshes[0].GetData());
        OctTree::Delete(doc_->OctreeRoots[0]);
        doc_->OctreeRoots[0] = OctTree::Build(triangle, 9);
        doc_->CadViewPanY = 20.0f; // off centre, so that a page turned over would not match either
        auto view = Show(*doc_);
        QVERIFY(view);
        const QImage screen = view->grabFramebuffer();
        const auto onScreen = [&](int x, int y) {
            const QRgb c = screen.pixel(x, y);
            return !(qRed(c) < 10 && qGreen(c) < 10 && std::abs(qBlue(c) - 178) < 10);
        };

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(home_.filePath("view.pdf"));
        QVERIFY(view->PrintTo(printer));
        QPdfDocument pdf;
        QCOMPARE(pdf.load(home_.filePath("view.pdf")), QPdfDocument::Error::None);
        const QImage rendered = pdf.render(0, (pdf.pagePointSize(0) * 100.0 / 72.0).toSize());
        QImage page(rendered.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).drawImage(0, 0, rendered);
        // The picture is the part of the page that is not white paper.
        QRect picture;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixel(x, y) != qRgb(255, 255, 255))
                    picture |= QRect(x, y, 1, 1);
        QVERIFY(picture.width() > 2 * screen.width());
        const auto onPaper = [&](int x, int y) {
            const QRgb c = page.pixel(picture.left() + (2 * x + 1) * picture.width() / (2 * screen.width()),
                                      picture.top() + (2 * y + 1) * picture.height() / (2 * screen.height()));
            return std::abs(qRed(c) - 217) > 6 || std::abs(qGreen(c) - 217) > 6 ||
                   std::abs(qBlue(c) - 217) > 6;
        };
        int body = 0;
        int differing = 0;
        int topHalf = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                body += onScreen(x, y) ? 1 : 0;
                topHalf += onPaper(x, y) && y < screen.height() / 2 ? 1 : 0;
                differing += onScreen(x, y) != onPaper(x, y) ? 1 : 0;
            }
        QVERIFY2(body > 5000, qPrintable(QString::number(body)));
        QVERIFY2(differing < body / 20,
                 qPrintable(QStringLiteral("%1 of %2 differ").arg(differing).arg(body)));
        QVERIFY2(topHalf < body / 3,
                 qPrintable(QStringLiteral("%1 of %2 in the top half").arg(topHalf).arg(body)));
    }

    void printingToPdfWritesTheView() {
        auto view = Show(*doc_);
        QVERIFY(view);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(home_.filePath("view.pdf"));
        QVERIFY(view->PrintTo(printer));
        QVERIFY(QFileInfo(home_.filePath("view.pdf")).size() > 1000);
        // The view still draws on screen afterwards.
        QVERIFY(MeshPixels(*view) > 10000);

        printer.setOutputFileName(home_.filePath("missing/view.pdf"));
        QVERIFY(!view->PrintTo(printer));
        QCOMPARE(ui_->Messages().back().text.str(), std::string("The printer could not be started."));
    }
};

int main(int argc, char** argv) {
    ui::base::EnableSharedGlContexts();
    QApplication app(argc, argv);
    CadViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CadViewTest.moc"
