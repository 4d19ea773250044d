// The real program started on the display as an operator starts it: what the screen shows of its
// splash, and of its main and progress windows while a large .psr dropped on it is opened.
#include "support/TempDir.h"

#include "afx/CArray.h"
#include "document/DocumentFile.h"
#include "document/VarnoluxDoc.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>

// Xlib's macros after Qt's headers.
#include "support/XdndDrop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>

namespace {

// The screen's pixels in rect (root coordinates), as the X server shows them.
QImage Grab(Display* display, const QRect& rect) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x(), rect.y(), rect.width(),
                              rect.height(), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage copy = QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height,
                         image->bytes_per_line, QImage::Format_RGB32)
                      .copy();
    XDestroyImage(image);
    return copy;
}

// A window's rectangle in root coordinates.
QRect RootRect(Display* display, unsigned long window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

// Share of the pixels within a few levels of the expected image's (0 when the sizes differ).
double Alike(const QImage& shown, const QImage& expected) {
    if (shown.size() != expected.size() || shown.isNull())
        return 0.0;
    qint64 alike = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
                std::abs(qBlue(a) - qBlue(b)) <= 8)
                ++alike;
        }
    return double(alike) / double(shown.width() * shown.height());
}

// Share of the pixels that are black, as a window shows before it is painted.
double Black(const QImage& shown) {
    if (shown.isNull())
        return 0.0;
    qint64 black = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if ((shown.pixel(x, y) & 0xffffff) == 0)
                ++black;
    return double(black) / double(shown.width() * shown.height());
}

// The program's other top-level windows shown on the screen besides main.
std::vector<unsigned long> OtherWindows(Display* display, unsigned long main) {
    std::vector<unsigned long> found;
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (children[i] != main && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.c_class == InputOutput)
            found.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

class ProgramWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::TempDir> home;
    Display* display = nullptr;
    QProcess program;

    // Starts the program with its settings and files in the test's folder.
    void StartProgram(const QStringList& arguments) {
        const QString folder = QString::fromStdString(home->Path().string());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", folder);
        env.insert("XDG_CONFIG_HOME", folder + "/config");
        env.insert("XDG_DATA_HOME", folder + "/data");
        env.insert("VARNOLUX_HOME", folder);
        env.insert("VARNOLUX_COM_REGISTRY", folder + "/com-classes.ini");
        env.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(VARNOLUX_PROGRAM, arguments);
        QVERIFY(program.waitForStarted());
    }

    // The program's main window once it is on the screen and painted (not black).
    unsigned long MainWindow() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            const unsigned long window = test_support::FindDropWindowOfProcess(display, program.processId());
            if (window && Black(Grab(display, RootRect(display, window))) < 0.5)
                return window;
            QTest::qSleep(2);
        }
        return 0;
    }

private slots:
    void initTestCase() {
        display = XOpenDisplay(nullptr);
        QVERIFY(display);
        XSetErrorHandler(test_support::IgnoreXError);
    }
    void cleanupTestCase() {
        if (display)
            XCloseDisplay(display);
    }
    void init() { home = std::make_unique<test_support::TempDir>("program-windows"); }
    void cleanup() {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(20000))
                program.kill();
            program.waitForFinished();
        }
        home.reset();
    }

    void splashShowsItsPictureForItsTime() {
        // The picture as it should look: the splash drawing on white.
        QSvgRenderer svg(QStringLiteral(SPLASH_PICTURE));
        QVERIFY(svg.isValid());
        QImage picture(svg.defaultSize(), QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            svg.render(&painter);
        }
        StartProgram({"--quit-after=5000"});
        const unsigned long main = MainWindow();
        QVERIFY(main);
        // The splash lies centred on the main window.
        const QRect frame = RootRect(display, main);
        QRect at(QPoint(0, 0), picture.size());
        at.moveCenter(frame.center());

        // What the screen shows there, sampled every few milliseconds until the splash has gone.
        QElapsedTimer clock;
        clock.start();
        qint64 firstSeen = -1;
        qint64 lastSeen = -1;
        int blackSamples = 0;
        int blackInARow = 0;
        int mostBlackInARow = 0;
        QImage after;
        while (clock.elapsed() < 20000) {
            const QImage shown = Grab(display, at);
            const qint64 now = clock.elapsed();
            if (Alike(shown, picture) > 0.98) {
                if (firstSeen < 0)
                    firstSeen = now;
                else
                    QVERIFY2(lastSeen >= 0, "the picture went and came back");
                lastSeen = now;
                blackInARow = 0;
            } else if (Black(shown) > 0.9) {
                ++blackSamples;
                mostBlackInARow = std::max(mostBlackInARow, ++blackInARow);
            } else {
                blackInARow = 0;
                if (firstSeen >= 0) {
                    after = shown;
                    break;
                }
            }
            QTest::qSleep(1);
        }
        qInfo() << "picture from" << firstSeen << "to" << lastSeen << "ms; black samples" << blackSamples;
        QVERIFY2(firstSeen >= 0, "the splash picture was never on the screen");
        // A window is shown black for a moment before it is painted; a black rectangle that stays
        // long enough to be seen is a fault.
        QVERIFY2(mostBlackInARow <= 1, qPrintable(QString("black in %1 samples").arg(blackSamples)));
        const qint64 shownFor = lastSeen - firstSeen;
        QVERIFY2(shownFor >= 740, qPrintable(QString("the picture was shown for %1 ms").arg(shownFor)));
        QVERIFY2(shownFor < 2000, qPrintable(QString("the picture was shown for %1 ms").arg(shownFor)));
        // Then the main window's empty workspace shows in its place.
        QVERIFY(Alike(after, picture) < 0.1);
        QVERIFY(Black(after) < 0.01);
    }

    void openingLargePsrShowsProgressAndNoBlackWindow() {
        // A body of 200,000 triangles.
        CVarnoluxDoc doc;
        CArray<float, float>& mesh = doc.CadMeshes[0];
        mesh.SetSize(200000 * 9);
        float* m = mesh.GetData();
        for (int row = 0; row < 200; ++row)
            for (int col = 0; col < 500; ++col) {
                const float x = float(col);
                const float y = float(row);
                const float z = 0.01f * float((col * row) % 97);
                const float quad[18] = {x,     y, z, x + 1, y,     z, x, y + 1, z,
                                        x + 1, y, z, x + 1, y + 1, z, x, y + 1, z};
                for (float v : quad)
                    *m++ = v;
            }
        const std::string psr = (home->Path() / "large.psr").string();
        document::WriteDocumentFile(doc, psr.c_str());

        StartProgram({});
        const unsigned long main = MainWindow();
        QVERIFY(main);
        QTest::qSleep(1500); // the splash has gone
        const QRect frame = RootRect(display, main);

        struct Sample {
            qint64 at;
            double mainBlack;
            QImage progress;
        };
        std::vector<Sample> samples;
        QElapsedTimer clock;
        clock.start();
        const bool opened = test_support::DropFile(
            display, main, frame.width() / 2, frame.height() / 2, psr, std::chrono::seconds(60), [&] {
                if (!samples.empty() && clock.elapsed() - samples.back().at < 5)
                    return;
                Sample sample{clock.elapsed(), Black(Grab(display, frame)), {}};
                for (unsigned long window : OtherWindows(display, main)) {
                    const QRect rect = RootRect(display, window);
                    if (rect.width() > 100 && rect.height() > 20 && rect.width() < frame.width())
                        sample.progress = Grab(display, rect);
                }
                samples.push_back(sample);
            });
        QVERIFY(opened);
        QVERIFY(!samples.empty());
        // The main window keeps its picture all along (the CAD window comes in blue).
        double mostBlack = 0;
        for (const Sample& s : samples)
            mostBlack = std::max(mostBlack, s.mainBlack);
        QVERIFY2(mostBlack < 0.05, qPrintable(QString("main window %1 % black").arg(mostBlack * 100)));
        // The progress window is on the screen, painted, and its bar moves: the bar's filled part is
        // the highlight colour (blue) along its middle row.
        QSet<int> fills;
        int shown = 0;
        for (const Sample& s : samples) {
            if (s.progress.isNull())
                continue;
            ++shown;
            QVERIFY2(Black(s.progress) < 0.05,
                     qPrintable(QString("progress window black at %1 ms").arg(s.at)));
            int fill = 0;
            for (int x = 0; x < s.progress.width(); ++x) {
                const QColor c = s.progress.pixelColor(x, s.progress.height() / 2);
                if (c.blue() - c.red() > 60)
                    ++fill;
            }
            fills.insert(fill);
        }
        qInfo() << "samples" << samples.size() << "most black" << mostBlack << "progress seen" << shown
                << "bar positions" << fills.size();
        QVERIFY2(shown >= 3, qPrintable(QString("progress window seen %1 times").arg(shown)));
        QVERIFY2(fills.size() >= 3, qPrintable(QString("%1 different bar positions").arg(fills.size())));
    }
};

QTEST_MAIN(ProgramWindowsTest)
#include "ProgramWindowsTest.moc"
