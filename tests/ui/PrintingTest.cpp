// Printing from the operator program: Print Setup's choices hold for every print, and the bitmap, mask,
// CAD and log views each print their page when the toolbar's Print is pressed. The printer writes PDF
// files, which are rendered again and checked on their pixels, or on their text.
#include "ui/app/Application.h"
#include "ui/app/ChildFrame.h"
#include "ui/app/LogPagePrint.h"
#include "ui/app/MainFrame.h"
#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"
#include "ui/base/DocumentViewBase.h"
#include "ui/base/SharedPrinter.h"

#include "RunningProgram.h"
#include "UiTestSupport.h"
#include "support/DialogAnswer.h"

#include "document/DocumentManager.h"
#include "document/OperationLog.h"
#include "document/VarnoluxDoc.h"
#include "imaging/Dib.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ui::base;
using namespace ui::app;

namespace {

// The first page of a PDF file rendered at 50 dots an inch.
QImage RenderFirstPage(const QString& file, QSizeF* points = nullptr) {
    QPdfDocument pdf;
    if (pdf.load(file) != QPdfDocument::Error::None || pdf.pageCount() < 1)
        return {};
    const QSizeF size = pdf.pagePointSize(0);
    if (points)
        *points = size;
    // The page is rendered without a background: put it on white paper.
    const QImage rendered = pdf.render(0, (size * 50.0 / 72.0).toSize());
    QImage paper(rendered.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, rendered);
    return paper;
}

// The text of every page of a PDF file, page after page.
QString PdfText(const QString& file) {
    QPdfDocument pdf;
    if (pdf.load(file) != QPdfDocument::Error::None)
        return {};
    QString text;
    for (int page = 0; page < pdf.pageCount(); ++page)
        text += pdf.getAllText(page).text() + QLatin1Char('\n');
    return text;
}

// A printer's output file that holds the print: a named pipe of one page that nothing reads until Release
// copies what comes through it into File(). The reader is there from the start, so that opening the
// file (the print dialog does, to check it) does not wait.
class HeldOutput {
public:
    explicit HeldOutput(const QString& folder)
        : pipe_(folder + "/held.pdf"), file_(folder + "/released.pdf") {
        if (::mkfifo(QFile::encodeName(pipe_).constData(), 0600) != 0)
            qFatal("mkfifo %s failed", qPrintable(pipe_));
        reader_ = ::open(QFile::encodeName(pipe_).constData(), O_RDONLY | O_NONBLOCK);
        if (reader_ < 0 || ::fcntl(reader_, F_SETPIPE_SZ, 4096) < 0)
            qFatal("the pipe %s cannot be read", qPrintable(pipe_));
    }
    ~HeldOutput() {
        Wait();
        ::close(reader_);
    }
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    const QString& Pipe() const { return pipe_; }
    const QString& File() const { return file_; }

    void Release() {
        copy_ = std::thread([this] {
            std::ofstream out(QFile::encodeName(file_).constData(), std::ios::binary);
            char buffer[65536];
            for (;;) {
                const bool ended = ended_; // before the read: what the read then finds is all there is
                const ssize_t n = ::read(reader_, buffer, sizeof buffer);
                if (n > 0)
                    out.write(buffer, n);
                else if (ended)
                    return;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    // Once the print has ended: the copy is whole. False when it was never released.
    bool Wait() {
        ended_ = true;
        if (!copy_.joinable())
            return false;
        copy_.join();
        return true;
    }

private:
    QString pipe_;
    QString file_;
    int reader_ = -1;
    std::atomic<bool> ended_{false};
    std::thread copy_;
};

bool Near(QRgb c, int grey, int tolerance = 12) {
    return std::abs(qRed(c) - grey) <= tolerance && std::abs(qGreen(c) - grey) <= tolerance &&
           std::abs(qBlue(c) - grey) <= tolerance;
}

// The columns of row y whose pixels pass test: first and last, or (-1, -1).
std::pair<int, int> Span(const QImage& image, int y, const std::function<bool(QRgb)>& test) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (test(image.pixel(x, y))) {
            if (first < 0)
                first = x;
            last = x;
        }
    return {first, last};
}

// The rows in which some pixel passes test: first and last, or (-1, -1).
std::pair<int, int> Rows(const QImage& image, const std::function<bool(QRgb)>& test) {
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        if (Span(image, y, test).first >= 0) {
            if (first < 0)
                first = y;
            last = y;
        }
    return {first, last};
}

} // namespace

class PrintingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui_test::RunningProgram> program;

    MainFrame& Frame() { return program->Frame(); }

    // Presses the toolbar's Print and accepts the print dialog with Enter, after answering that the
    // file from the last print may be replaced.
    bool PrintFromToolbar() {
        CommandLayer::Instance().UpdateAll();
        QAction* print = CommandLayer::Instance().Action(cmd::kFilePrint);
        if (!print->isEnabled())
            return false;
        program->Boxes().Queue(QMessageBox::Yes);
        test_support::DialogAnswer<QPrintDialog> answer(
            [](QPrintDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
        Frame().activateWindow();
        QTest::mouseClick(Frame().ToolBar()->widgetForAction(print), Qt::LeftButton);
        return answer.Done();
    }

    // Opens the log view and waits until it shows its page.
    void OpenLogView() {
        QVERIFY(CommandLayer::Instance().Execute(cmd::kOpenLogView));
        QCOMPARE(Frame().ActiveView()->Kind(), DocumentViewKind::Log);
        auto* log = dynamic_cast<QWebEngineView*>(Frame().ActiveView()->Widget());
        QVERIFY(log);
        QTRY_VERIFY_WITH_TIMEOUT(!log->url().isEmpty() && !log->page()->isLoading(), 60000);
    }

    // Clicks the File menu's item of command with the mouse.
    void ChooseFromFileMenu(int command) {
        ui_test::ChooseFromMenu(Frame(), "&File", CommandLayer::Instance().Action(command));
    }

    CVarnoluxDoc* NewDocumentWithImage() {
        CVarnoluxDoc* doc = program->App().FileNew();
        if (!doc)
            return nullptr;
        // A dark sensor image with a light band along its right edge.
        CDib* sensor = doc->SensorBitmaps[0];
        sensor->Fill(40);
        for (int y = 0; y < sensor->Height(); ++y)
            std::memset(sensor->Bits() + static_cast<std::size_t>(y) * sensor->RowStride() + sensor->Width() -
                            20,
                        200, 20);
        doc->SensorImageLive[0] = 1;
        doc->CadOverlayStale = 1;
        return doc;
    }

private slots:
    void init() {
        program = std::make_unique<ui_test::RunningProgram>();
        QVERIFY(program->Start());
        // No printer is installed here: the prints go to PDF files.
        SharedPrinter().setOutputFormat(QPrinter::PdfFormat);
        SharedPrinter().setOutputFileName(program->Home().Path() + "/unchosen.pdf");
    }
    void cleanup() { program.reset(); }

    // The mask, CAD and log views print too, each its own page into the chosen printer's file, at its
    // own scale after a bitmap print has scaled the page.
    void maskCadAndLogViewsPrint() {
        const QString pdf = program->Home().Path() + "/views.pdf";
        SharedPrinter().setOutputFileName(pdf);
        CVarnoluxDoc* doc = NewDocumentWithImage();
        QVERIFY(doc);
        QVERIFY(CommandLayer::Instance().Execute(cmd::kOpenBitmapWindow));
        QCOMPARE(Frame().ActiveView()->Kind(), DocumentViewKind::Bitmap);
        QVERIFY(PrintFromToolbar());
        // The tool area on the left half of the mask, nothing on the right.
        CDib* tool = doc->ToolMask[0];
        for (int y = 0; y < tool->Height(); ++y) {
            std::uint8_t* row = tool->Bits() + static_cast<std::size_t>(y) * tool->RowStride();
            std::memset(row, 255, static_cast<std::size_t>(tool->Width() / 2));
            std::memset(row + tool->Width() / 2, 0,
                        static_cast<std::size_t>(tool->Width() - tool->Width() / 2));
        }
        doc->MarkEveryStyleMaskDisplayOld();
        QVERIFY(CommandLayer::Instance().Execute(cmd::kOpenMaskView));
        QCOMPARE(Frame().ActiveView()->Kind(), DocumentViewKind::Mask);
        QVERIFY(PrintFromToolbar());
        QImage page = RenderFirstPage(pdf);
        QVERIFY(!page.isNull());
        // The mask's right half is not white: it ends at 0.95 of the page's width and starts at its
        // middle; its height keeps the mask's proportions from the page's top.
        const auto marked = [](QRgb c) { return qRed(c) < 245 || qGreen(c) < 245 || qBlue(c) < 245; };
        const auto [top, bottom] = Rows(page, marked);
        QVERIFY(top >= 0);
        const auto [left, right] = Span(page, (top + bottom) / 2, marked);
        const double share = static_cast<double>(right + 1) / page.width();
        QVERIFY2(share > 0.85 && share <= 0.96, qPrintable(QString::number(share)));
        QVERIFY2(std::abs(left - (right + 1) / 2) <= 3,
                 qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
        QVERIFY2(std::abs((bottom + 1) * 1.5 - (right + 1)) <= 6,
                 qPrintable(QStringLiteral("%1 %2").arg(bottom).arg(right)));

        for (QMdiSubWindow* sub : Frame().MdiArea()->subWindowList())
            if (qobject_cast<ChildFrame*>(sub->widget())->Kind() == DocumentViewKind::Cad)
                Frame().MdiArea()->setActiveSubWindow(sub);
        QCOMPARE(Frame().ActiveView()->Kind(), DocumentViewKind::Cad);
        QVERIFY(PrintFromToolbar());
        page = RenderFirstPage(pdf);
        QVERIFY(!page.isNull());
        int grey = 0;
        for (int x = 0; x < page.width(); ++x)
            grey += Near(page.pixel(x, page.height() / 2), 217, 3) ? 1 : 0;
        QVERIFY2(grey > page.width() / 2, qPrintable(QString::number(grey))); // the view's light grey

        doc->AddToLog("A line the log page shows", 1);
        OpenLogView();
        QVERIFY(QFile::remove(pdf));
        QVERIFY(PrintFromToolbar());
        QVERIFY(LogPagePrint::Running());
        QSignalSpy finished(LogPagePrint::Running(), &LogPagePrint::Finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY2(PdfText(pdf).contains("A line the log page shows"), qPrintable(PdfText(pdf)));
    }

    // A shift's log prints as text, every line with its number, the error lines framed by asterisks
    // and a line in the page's own character set among them, in a file of under 100 bytes a line (as
    // pictures it took minutes and over 60 KB a line). Meanwhile the printer is busy: another print
    // waits for it, saying so.
    void aShiftsLogPrintsAsText() {
        CVarnoluxDoc* doc = program->App().FileNew();
        QVERIFY(doc);
        constexpr int kLines = 1000;
        QStringList lines;
        {
            CVarnoluxDoc::LogBatch batch(*doc);
            for (int k = 0; k < kLines; ++k) {
                const QString text =
                    k % 7 == 3 ? QStringLiteral("***** Error: Failed to get the defect list from QVT *****")
                    : k == 500
                        ? QStringLiteral("CID: 4711    Style: 12    Color: 7A    Gr\u00fcn metallic")
                        : QStringLiteral("CID: %1 was stored with %2 defects").arg(100000 + k).arg(k % 13);
                doc->AddToLog(text.toLatin1().constData(), 1);
                // Numbered last: the log's own notes come before it.
                lines << QStringLiteral("%1) %2").arg(NextLogLineNumber - 1).arg(text);
            }
        }
        OpenLogView();
        HeldOutput output(program->Home().Path());
        SharedPrinter().setOutputFileName(output.Pipe());
        QVERIFY(PrintFromToolbar());
        QVERIFY(LogPagePrint::Running());
        QSignalSpy finished(LogPagePrint::Running(), &LogPagePrint::Finished);

        // The printer cannot write its file yet: another print waits for it.
        program->Boxes().Clear();
        CommandLayer::Instance().UpdateAll();
        QTest::mouseClick(
            Frame().ToolBar()->widgetForAction(CommandLayer::Instance().Action(cmd::kFilePrint)),
            Qt::LeftButton);
        QTRY_COMPARE(program->Boxes().Texts(), QStringList{"The printer is still printing the log page.  Try "
                                                           "again when that print is done."});
        QVERIFY(finished.isEmpty());

        output.Release();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(output.Wait());
        const QString text = PdfText(output.File());
        QStringList missing;
        for (const QString& line : lines)
            if (!text.contains(line))
                missing << line;
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 of %2 lines missing, first: %3")
                                                   .arg(missing.size())
                                                   .arg(lines.size())
                                                   .arg(missing.value(0))));
        // Newest first, as the page shows them.
        QVERIFY(text.indexOf(lines.last()) < text.indexOf(lines.first()));
        const qint64 bytes = QFileInfo(output.File()).size();
        QVERIFY2(bytes < 100 * kLines, qPrintable(QString::number(bytes)));

        // The printer is free again.
        SharedPrinter().setOutputFileName(program->Home().Path() + "/again.pdf");
        QVERIFY(PrintFromToolbar());
        QVERIFY(LogPagePrint::Running());
        QSignalSpy again(LogPagePrint::Running(), &LogPagePrint::Finished);
        QTRY_COMPARE_WITH_TIMEOUT(again.size(), 1, 60000);
        QCOMPARE(again.first().first().toBool(), true);
    }

    // The log page goes on printing when its document is closed, and closing the program while it
    // prints waits for the print, saying so; then the program closes, with the page printed whole.
    void closingWhileTheLogPrintsWaitsForThePrint() {
        HeldOutput output(program->Home().Path());
        SharedPrinter().setOutputFileName(output.Pipe());
        CVarnoluxDoc* doc = program->App().FileNew();
        QVERIFY(doc);
        doc->AddToLog("A line the log page shows", 1);
        OpenLogView();
        QVERIFY(PrintFromToolbar());
        QVERIFY(LogPagePrint::Running());
        QSignalSpy finished(LogPagePrint::Running(), &LogPagePrint::Finished);

        // File > Close: the document and its log view go while the page prints.
        program->Boxes().Queue(QMessageBox::No);
        ChooseFromFileMenu(cmd::kFileClose);
        QTRY_VERIFY(program->App().Documents().Documents().empty());
        QVERIFY(finished.isEmpty());

        // File > Exit: the program stays until the print is done, and says so.
        program->Boxes().Clear();
        ChooseFromFileMenu(cmd::kAppExit);
        QTRY_COMPARE(
            program->Boxes().Texts(),
            QStringList{"The log page is still printing.  Varnolux closes when that print is done."});
        QVERIFY(Frame().isVisible());
        QPointer<QMessageBox> waiting = Frame().findChild<QMessageBox*>();
        QVERIFY(waiting && waiting->isVisible());
        QVERIFY(finished.isEmpty());
        output.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!Frame().isVisible(), 60000);
        QVERIFY(!waiting || !waiting->isVisible());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(output.Wait());
        QVERIFY(PdfText(output.File()).contains("A line the log page shows"));
    }

    // The printer chosen in Print Setup takes the bitmap view's print, which puts the whole image on
    // the page, as large as the page allows.
    void printSetupHoldsAndTheBitmapFitsThePage() {
        // File > Print Setup, in the menu of the frame without a document: the output file is chosen.
        const QString pdf = program->Home().Path() + "/line printer.pdf";
        test_support::DialogAnswer<QPrintDialog> setup([&](QPrintDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QString("Print Setup"));
            auto* file = dialog->findChild<QLineEdit*>("filename");
            QVERIFY(file);
            file->setText(pdf);
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        QMenu* file = Frame().menuBar()->actions().first()->menu();
        QVERIFY(file);
        for (QAction* action : file->actions())
            if (action->text() == "P&rint Setup...")
                action->trigger();
        QVERIFY(setup.Done());
        QVERIFY(!QFileInfo::exists(pdf)); // setting up prints nothing

        QVERIFY(NewDocumentWithImage());
        QVERIFY(CommandLayer::Instance().Execute(cmd::kOpenBitmapWindow));
        QCOMPARE(Frame().ActiveView()->Kind(), DocumentViewKind::Bitmap);

        QVERIFY(PrintFromToolbar());
        const QImage page = RenderFirstPage(pdf);
        QVERIFY(!page.isNull());
        const auto dark = [](QRgb c) { return Near(c, 40); };
        const auto light = [](QRgb c) { return Near(c, 200); };
        const auto [top, bottom] = Rows(page, dark);
        QVERIFY(top >= 0);
        const int middle = (top + bottom) / 2;
        const auto [left, darkEnd] = Span(page, middle, dark);
        const auto [bandStart, right] = Span(page, middle, light);
        // The band along the image's right edge is on the page, right of the dark part.
        QVERIFY2(
            bandStart > darkEnd && right > bandStart,
            qPrintable(
                QStringLiteral("dark %1..%2 band %3..%4").arg(left).arg(darkEnd).arg(bandStart).arg(right)));
        // The 300 x 200 image is as large as the page allows: its height or its width fills the page's
        // printable area but for the margins.
        const double wide = static_cast<double>(right - left + 1) / page.width();
        const double high = static_cast<double>(bottom - top + 1) / page.height();
        QVERIFY2(wide > 0.8 || high > 0.8, qPrintable(QStringLiteral("%1 %2").arg(wide).arg(high)));
        QVERIFY(std::abs(static_cast<double>(right - left + 1) / (bottom - top + 1) - 1.5) < 0.05);
    }
};

QTEST_MAIN(PrintingTest)
#include "PrintingTest.moc"
