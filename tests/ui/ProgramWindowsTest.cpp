// The real program started on the display as an operator starts it: what the screen shows of its
// splash, and of its main and progress windows while a large .psr dropped on it is opened.
#include "support/BuildPaths.h"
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

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// How long the splash stays once its picture is on the screen.
constexpr int kSplashMilliseconds = 750;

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
    const QImage a = shown.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    const auto near = [](int p, int q) { return std::abs(p - q) <= 8; };
    qint64 alike = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (near(qRed(rowA[x]), qRed(rowB[x])) && near(qGreen(rowA[x]), qGreen(rowB[x])) &&
                near(qBlue(rowA[x]), qBlue(rowB[x])))
                ++alike;
    }
    return double(alike) / double(a.width() * a.height());
}

// Share of the pixels that are black, as a window shows before it is painted.
double Black(const QImage& shown) {
    if (shown.isNull())
        return 0.0;
    const QImage image = shown.convertToFormat(QImage::Format_RGB32);
    qint64 black = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xffffff) == 0)
                ++black;
    }
    return double(black) / double(image.width() * image.height());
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

// A window manager (openbox) on the display while it lives: windows get frames with a title bar, placed
// by it as on an operator's desktop.
class WindowManager {
public:
    explicit WindowManager(Display* display) : display_(display) {}
    ~WindowManager() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000))
                process_.kill();
            process_.waitForFinished();
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // True once it manages the display (it names itself on the root window).
    bool Start(const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("openbox", {"--sm-disable"});
        if (!process_.waitForStarted())
            return false;
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && process_.state() == QProcess::Running) {
            if (!RootWindows(check).empty())
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    // The windows of the root window's property (a list of windows).
    std::vector<unsigned long> RootWindows(Atom property) const {
        std::vector<unsigned long> windows;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), property, 0, 4096, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            if (type == XA_WINDOW && format == 32)
                windows.assign(reinterpret_cast<unsigned long*>(data),
                               reinterpret_cast<unsigned long*>(data) + count);
            XFree(data);
        }
        return windows;
    }

    // The largest window it manages for the process pid (its main window), or 0.
    unsigned long MainWindowOf(qint64 pid) const {
        const Atom clients = XInternAtom(display_, "_NET_CLIENT_LIST", False);
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        unsigned long largest = 0;
        long largestArea = 0;
        for (unsigned long window : RootWindows(clients)) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            qint64 owner = -1;
            if (XGetWindowProperty(display_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &count, &after, &data) == Success &&
                data) {
                if (count == 1)
                    owner = qint64(*reinterpret_cast<unsigned long*>(data));
                XFree(data);
            }
            XWindowAttributes attributes;
            if (owner != pid || !XGetWindowAttributes(display_, window, &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            if (long(attributes.width) * attributes.height > largestArea) {
                largestArea = long(attributes.width) * attributes.height;
                largest = window;
            }
        }
        return largest;
    }

    // The frame it put around window: the window's ancestor just below the root window.
    unsigned long FrameOf(unsigned long window) const {
        for (;;) {
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, window, &root, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                return window;
            window = parent;
        }
    }

private:
    Display* display_;
    QProcess process_;
};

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
        program.start(QString::fromStdString(test_support::TargetFile("varnolux")), arguments);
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

    void StopProgram() {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(20000))
                program.kill();
            program.waitForFinished();
        }
    }

    // How long the splash picture was on the screen, bounded by the reads around its coming and going.
    struct SplashTimes {
        double atLeast = 0;
        double atMost = 0;
    };

    // Starts the program and reads the screen where its splash shows until the splash has gone.
    // Fails the test on a wrong picture, a black splash, or a splash that does not go.
    void MeasureSplash(const QImage& picture, SplashTimes& times) {
        StartProgram({"--quit-after=5000"});
        // The screen is read from the moment the main window is mapped: the splash comes only after
        // that window has been painted, so the reads see it come as well as go.
        QElapsedTimer clock;
        clock.start();
        unsigned long main = 0;
        while (!main && clock.elapsed() < 30000) {
            main = test_support::FindDropWindowOfProcess(display, program.processId());
            if (!main)
                QTest::qSleep(1);
        }
        QVERIFY(main);
        // The splash lies centred on the main window.
        const QRect frame = RootRect(display, main);
        QRect at(QPoint(0, 0), picture.size());
        at.moveCenter(frame.center());

        // Each read of the screen there: when it was asked for and when it came back (ms), and what
        // it showed. The screen showed that at some moment between the two. A band of rows across the
        // middle is read back quickly even on a busy machine; the whole picture is read once.
        const QRect band(at.x(), at.y() + at.height() / 2, at.width(), 8);
        const QImage pictureBand = picture.copy(band.translated(-at.topLeft()));
        QImage whole;
        enum class Shows { Picture, Black, Other };
        struct Read {
            double asked;
            double answered;
            Shows shows;
        };
        const auto now = [&clock] { return double(clock.nsecsElapsed()) / 1e6; };
        std::vector<Read> reads;
        QImage after;
        bool seen = false;
        while (clock.elapsed() < 30000) {
            const double asked = now();
            const QImage shown = Grab(display, band);
            const double answered = now();
            const Shows shows = Alike(shown, pictureBand) > 0.98 ? Shows::Picture
                                : Black(shown) > 0.9             ? Shows::Black
                                                                 : Shows::Other;
            reads.push_back({asked, answered, shows});
            if (shows == Shows::Picture && !seen) {
                seen = true;
                whole = Grab(display, at);
            } else if (seen && shows != Shows::Picture) {
                after = Grab(display, at);
                break;
            }
            QTest::qSleep(1);
        }
        const auto isPicture = [](const Read& r) { return r.shows == Shows::Picture; };
        const auto first = std::find_if(reads.begin(), reads.end(), isPicture);
        QVERIFY2(first != reads.end(), "the splash picture was never on the screen");
        QVERIFY2(Alike(whole, picture) > 0.98, "the splash showed a different picture");
        const auto gone = std::find_if_not(first, reads.end(), isPicture);
        QVERIFY2(gone != reads.end(), "the splash picture did not go");
        const auto last = gone - 1;

        // Once the main window shows its workspace, the splash may show black only for a moment before
        // its picture is painted; a black rectangle that stays long enough to be seen is a fault.
        double longestBlack = 0;
        bool painted = false;
        for (auto r = reads.begin(); r != first; ++r) {
            if (r->shows == Shows::Other) {
                painted = true;
            } else if (painted && r->shows == Shows::Black) {
                auto end = std::find_if(r, first, [](const Read& n) { return n.shows != Shows::Black; });
                longestBlack = std::max(longestBlack, (end - 1)->asked - r->answered);
                r = end - 1;
            }
        }
        QVERIFY2(longestBlack < 100, qPrintable(QString("the splash was black for %1 ms").arg(longestBlack)));

        // The picture came after the last read without it and went before the first read without it
        // again: it was shown for at least last - first and at most gone - before, however seldom a
        // busy machine let the test read the screen.
        // Already there at the first read, it may have come any time before.
        times.atLeast = last->asked - first->answered;
        times.atMost = first == reads.begin() ? std::numeric_limits<double>::infinity()
                                              : gone->answered - (first - 1)->asked;
        qInfo() << "picture shown for" << times.atLeast << "to" << times.atMost << "ms," << reads.size()
                << "reads";
        // Then the main window's empty workspace shows in its place.
        QVERIFY(Alike(after, picture) < 0.1);
        QVERIFY(Black(after) < 0.01);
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
        StopProgram();
        home.reset();
    }

    void splashShowsItsPictureForItsTime() {
        // The picture as it should look: the splash drawing on white.
        QSvgRenderer svg(QString::fromStdString(test_support::SourcePath("res/pictures/splash.svg")));
        QVERIFY(svg.isValid());
        QImage picture(svg.defaultSize(), QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            svg.render(&painter);
        }
        // A read delayed by a busy machine around the splash's coming or going leaves the time too
        // uncertain to tell its 750 ms from a much shorter one: then it is measured again.
        SplashTimes times;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            StopProgram();
            MeasureSplash(picture, times);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(times.atMost >= kSplashMilliseconds,
                     qPrintable(QString("the picture was shown for %1 ms at most").arg(times.atMost)));
            QVERIFY2(times.atLeast < 2000,
                     qPrintable(QString("the picture was shown for %1 ms at least").arg(times.atLeast)));
            if (times.atMost - times.atLeast < 100)
                break;
        }
        QVERIFY2(times.atMost - times.atLeast < 100,
                 qPrintable(QString("the screen was read too seldom: shown between %1 and %2 ms")
                                .arg(times.atLeast)
                                .arg(times.atMost)));
    }

    // A run with --process fills the screen with the main window, the window manager's frame included:
    // the title bar is on the screen, not above its top.
    void processRunWindowIsOnTheScreenWithItsFrame() {
        WindowManager manager(display);
        QVERIFY2(manager.Start(QString::fromStdString(home->Path().string())),
                 "openbox did not start on the display (scripts/install-deps.sh installs it)");
        const std::string psr = (home->Path() / "line.psr").string();
        {
            CVarnoluxDoc doc;
            document::WriteDocumentFile(doc, psr.c_str());
        }
        StartProgram({QString::fromStdString("--process=" + psr)});

        // The run takes the screen (the ordinary start opens the window at 1024 x 768); its place is read
        // once it has stayed for a second.
        const QRect screen(0, 0, DisplayWidth(display, DefaultScreen(display)),
                           DisplayHeight(display, DefaultScreen(display)));
        QRect client;
        QRect frame;
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer still;
        while (clock.elapsed() < 60000) {
            const unsigned long window = manager.MainWindowOf(program.processId());
            const QRect nowClient = window ? RootRect(display, window) : QRect();
            const QRect nowFrame = window ? RootRect(display, manager.FrameOf(window)) : QRect();
            if (nowClient.width() <= 1100 || nowClient != client || nowFrame != frame) {
                client = nowClient;
                frame = nowFrame;
                still.start();
            } else if (still.elapsed() >= 1000) {
                break;
            }
            QTest::qWait(50);
        }
        const QString where =
            QStringLiteral("window %1,%2 %3x%4 in a frame %5,%6 %7x%8 on a screen of %9x%10")
                .arg(client.x())
                .arg(client.y())
                .arg(client.width())
                .arg(client.height())
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height())
                .arg(screen.width())
                .arg(screen.height());
        QVERIFY2(client.width() > 1100, qPrintable(where));
        // The frame has its title bar above the window.
        QVERIFY2(frame.top() < client.top() && frame.contains(client), qPrintable(where));
        QVERIFY2(screen.contains(frame), qPrintable(where));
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
