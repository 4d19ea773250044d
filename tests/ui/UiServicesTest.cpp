// The Qt operator services: message boxes with their buttons, icons and answers, notices that hold
// nothing, the progress window, a paint waiting for the window system, the wait cursor, file filters and
// posting without a main frame.
#include "ui/base/PaintOnScreen.h"
#include "ui/base/ProgressDialog.h"
#include "ui/base/QtUiServices.h"

#include "UiTestSupport.h"

#include "afx/ScopeExit.h"

#include <map>

#include <QGuiApplication>
#include <QPalette>
#include <QProgressBar>
#include <QScreen>
#include <QTest>

using namespace ui::base;

class UiServicesTest : public QObject {
    Q_OBJECT

    // Shows one box, presses the button named by press (or the default one) and returns the answer
    // with what the box showed.
    struct Shown {
        int answer;
        QStringList buttons;
        QMessageBox::Icon icon;
        QString caption;
    };
    Shown Show(QtUiServices& ui, UINT type, int press) {
        Shown shown{};
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton* b : box->buttons())
                shown.buttons << b->text().remove('&');
            shown.icon = box->icon();
            shown.caption = box->windowTitle();
            if (press < 0)
                QTest::keyClick(box, Qt::Key_Return);
            else
                box->buttons().at(press)->click();
        });
        shown.answer = ui.MessageBox("Save changes?", "Varnolux", type);
        shown.buttons.sort();
        return shown;
    }

    // The program's boxes that are up and shown, by text.
    static std::map<QString, QMessageBox*> BoxesUp() {
        std::map<QString, QMessageBox*> up;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                up[box->text()] = box;
        return up;
    }

private slots:
    void messageBoxes() {
        QtUiServices ui;
        Shown yesNo = Show(ui, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, -1);
        QCOMPARE(yesNo.answer, IDNO); // the default button is the second
        QCOMPARE(yesNo.buttons, QStringList({"No", "Yes"}));
        QCOMPARE(yesNo.icon, QMessageBox::Question);
        QCOMPARE(yesNo.caption, QString("Varnolux"));

        Shown error = Show(ui, MB_OK | MB_ICONERROR, -1);
        QCOMPARE(error.answer, IDOK);
        QCOMPARE(error.icon, QMessageBox::Critical);

        Shown cancel = Show(ui, MB_YESNOCANCEL | MB_ICONEXCLAMATION, -1);
        QCOMPARE(cancel.answer, IDYES);
        QCOMPARE(cancel.buttons, QStringList({"Cancel", "No", "Yes"}));
        QCOMPARE(cancel.icon, QMessageBox::Warning);
    }

    // In a scan step or a store a box with only an OK button is shown and the work goes on at once: the
    // box is up, without modality, until the operator closes it, and the same box is not stacked while it
    // is up. A question there still waits for its answer.
    void noticesHoldNothing() {
        QWidget frame;
        frame.show();
        auto ui = std::make_shared<QtUiServices>();
        ui->SetMainFrame(&frame, {});
        afx::SetUi(ui);
        afx::ScopeExit restore([&] {
            afx::SetUi(nullptr);
            if (ui)
                ui->SetMainFrame(nullptr, {});
        });
        // A box that waits for an answer is seen, and closed, so that the work may go on.
        QStringList waitedFor;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                waitedFor << modal->text();
                modal->buttons().constLast()->click();
            }
        });
        watch.start(50);

        {
            const afx::NoticeBoxes notices;
            QCOMPARE(AfxMessageBox("Error getting status!", MB_OK | MB_ICONEXCLAMATION), IDOK);
            QCOMPARE(AfxMessageBox("Error getting status!", MB_OK | MB_ICONEXCLAMATION), IDOK);
            QCOMPARE(AfxMessageBox("Connection to QVT failed", MB_OK | MB_ICONERROR), IDOK);
        }
        QCOMPARE(waitedFor, QStringList());
        auto up = BoxesUp();
        QCOMPARE(up.size(), size_t{2});
        QMessageBox* status = up["Error getting status!"];
        QMessageBox* connection = up["Connection to QVT failed"];
        QVERIFY(status && connection);
        QCOMPARE(status->icon(), QMessageBox::Warning);
        QCOMPARE(connection->icon(), QMessageBox::Critical);
        for (QMessageBox* box : {status, connection}) {
            QCOMPARE(box->windowTitle(), QString("Varnolux"));
            QCOMPARE(box->windowModality(), Qt::NonModal);
            QCOMPARE(box->windowRole(), QString("notice"));
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->buttons().front()->text().remove('&'), QString("OK"));
        }
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        // The operator closes one: it goes, and the next of its kind is shown again.
        QPointer<QMessageBox> closed = status;
        QTest::mouseClick(status->buttons().front(), Qt::LeftButton);
        QTRY_VERIFY(closed.isNull());
        QCOMPARE(BoxesUp().size(), size_t{1});
        {
            const afx::NoticeBoxes notices;
            QCOMPARE(AfxMessageBox("Error getting status!", MB_OK | MB_ICONEXCLAMATION), IDOK);
            // A question is answered before the work goes on.
            QCOMPARE(AfxMessageBox("Close anyway?", MB_YESNO | MB_ICONQUESTION), IDNO);
        }
        QCOMPARE(waitedFor, QStringList{"Close anyway?"});
        QCOMPARE(BoxesUp().size(), size_t{2});
        // Put away as a program's end puts its dialogs away: the next of its kind is shown again.
        connection->reject();
        QCOMPARE(BoxesUp().count("Connection to QVT failed"), size_t{0});
        {
            const afx::NoticeBoxes notices;
            QCOMPARE(AfxMessageBox("Connection to QVT failed", MB_OK | MB_ICONERROR), IDOK);
        }
        QCOMPARE(BoxesUp().size(), size_t{2});

        // Outside a scan step or a store a box waits for its answer, as it always did.
        QCOMPARE(AfxMessageBox("Error getting image", MB_OK | MB_ICONEXCLAMATION), IDOK);
        QCOMPARE(waitedFor, (QStringList{"Close anyway?", "Error getting image"}));

        // Unattended, a notice is written out and nothing is shown.
        ui->SetUnattended(true);
        {
            const afx::NoticeBoxes notices;
            QCOMPARE(AfxMessageBox("Error getting image", MB_OK | MB_ICONERROR), IDOK);
        }
        QCOMPARE(ui->LastError(), QString("Error getting image"));
        QCOMPARE(BoxesUp().size(), size_t{2});
        // The boxes still up go with the services.
        QPointer<QMessageBox> left = BoxesUp().begin()->second;
        afx::SetUi(nullptr);
        ui->SetMainFrame(nullptr, {});
        ui.reset();
        QVERIFY(left.isNull());
    }

    void progressWindowPaintsEachPosition() {
        QWidget frame;
        frame.show();
        QtUiServices ui;
        ui.SetMainFrame(&frame, {});
        ui.BeginProgress();
        ProgressDialog* progress = ui.Progress();
        QVERIFY(progress && progress->isVisible());
        QCOMPARE(progress->windowTitle(), QString("Working .........."));
        ui.SetProgress(100);
        QCOMPARE(progress->Pos(), 100);
        // A full bar: its right end shows the progress colour, as its left end does.
        auto* bar = progress->findChild<QProgressBar*>();
        const QImage image = bar->grab().toImage();
        const QColor left = image.pixelColor(4, image.height() / 2);
        const QColor right = image.pixelColor(image.width() - 5, image.height() / 2);
        QCOMPARE(right, left);
        ui.SetProgress(250);
        QCOMPARE(progress->Pos(), 100);
        QPointer<ProgressDialog> window = progress;
        ui.EndProgress();
        QVERIFY(window.isNull()); // gone with the operation, without waiting for events
        ui.SetMainFrame(nullptr, {});
    }

    // Read IGS's progress window is on the screen and painted when the read begins, over the frame.
    void progressWindowPaintedFirstIsOnTheScreenAtOnce() {
        QWidget frame;
        QPalette red = frame.palette();
        red.setColor(QPalette::Window, Qt::red);
        frame.setPalette(red);
        frame.setAutoFillBackground(true);
        frame.setGeometry(0, 0, 640, 480);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QtUiServices ui;
        ui.SetMainFrame(&frame, {});
        ui.SetProgressPaintedFirst(true);
        ui.BeginProgress();
        ProgressDialog* progress = ui.Progress();
        QVERIFY(progress);
        // No event is handled from here on: what the screen shows was drawn before BeginProgress returned.
        const QRect at = progress->geometry();
        const QColor shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, at.x() + 2, at.y() + 2, 1, 1)
                                 .toImage()
                                 .pixelColor(0, 0);
        QCOMPARE(shown, progress->palette().color(QPalette::Window));
        ui.EndProgress();
        ui.SetProgressPaintedFirst(false);
        ui.SetMainFrame(nullptr, {});
    }

    // A window that goes while its paint waits for the window system is not touched again.
    void paintWaitEndsWhenTheWindowGoes() {
        auto* window = new QWidget;
        window->setGeometry(0, 0, 200, 100);
        window->show();
        int dispatched = 0;
        const bool shown = PaintOnceOnScreen(*window, [&] {
            ++dispatched;
            delete window;
        });
        QVERIFY2(dispatched == 1, "the window was on the screen before the wait began");
        QVERIFY(!shown);
    }

    void waitCursorNests() {
        QtUiServices ui;
        ui.BeginWaitCursor();
        ui.BeginWaitCursor();
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        ui.EndWaitCursor();
        QVERIFY(QApplication::overrideCursor());
        ui.EndWaitCursor();
        QVERIFY(!QApplication::overrideCursor());
        ui.EndWaitCursor(); // one too many changes nothing
        QVERIFY(!QApplication::overrideCursor());
    }

    void fileFilters() {
        QCOMPARE(QtNameFilter("DAT File (*.dat)"), QString("DAT File (*.dat)"));
        QCOMPARE(QtNameFilter("Bitmaps|*.bmp;*.dib|All|*.*||"), QString("Bitmaps (*.bmp *.dib);;All (*.*)"));
    }

    void postingNeedsAMainFrame() {
        QtUiServices ui;
        QVERIFY(!ui.PostToMainFrame(WM_USER + 10, 0, 0));
        QWidget frame;
        ui.SetMainFrame(&frame, {});
        QVERIFY(ui.PostToMainFrame(WM_USER + 10, 0, 0));
        ui.SetMainFrame(nullptr, {});
        QVERIFY(!ui.PostToMainFrame(WM_USER + 10, 0, 0));
    }
};

QTEST_MAIN(UiServicesTest)
#include "UiServicesTest.moc"
