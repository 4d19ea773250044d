// The demo installation's document in the CAD scene (Mesa under xvfb-run): each body style side on as the
// CAD window opens it, drawn lit by its texture with no patch of the image's dark background on it; and
// from six sides, with and without the octree's boxes.
#include "GlTestContext.h"
#include "ui/cad/CadScene.h"

#include "document/DocumentFile.h"
#include "document/VarnoluxDoc.h"
#include "support/BuildPaths.h"
#include "support/DocumentSurroundings.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

using namespace ui::cad;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 400;

bool Background(QRgb c) {
    return qRed(c) < 10 && qGreen(c) < 10 && std::abs(qBlue(c) - 178) < 10;
}

// The boxes' edges: cyan.
bool BoxEdge(QRgb c) {
    return qRed(c) < 60 && qGreen(c) > 200 && qBlue(c) > 200;
}

} // namespace

class DemoPictureTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::ScopedDocumentSurroundings> surroundings;
    std::filesystem::path demo;

private slots:
    void initTestCase() {
        surroundings = std::make_unique<test_support::ScopedDocumentSurroundings>();
        demo = surroundings->tmp.Path() / "demo";
        QProcess make;
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(QString::fromStdString(test_support::BuildPath("tools/demo/varnolux-demo")),
                   {"--folder", QString::fromStdString(demo.string())});
        QVERIFY(make.waitForFinished(600000));
        QVERIFY2(make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0,
                 make.readAll().constData());
    }
    void cleanupTestCase() { surroundings.reset(); }

    void everyBodyIsLit_data() {
        QTest::addColumn<int>("style");
        QTest::newRow("sedan") << 0;
        QTest::newRow("wagon") << 1;
    }
    void everyBodyIsLit() {
        QFETCH(int, style);
        CVarnoluxDoc doc;
        document::ReadDocumentFile(doc, CString((demo / "demo.psr").c_str()));
        QCOMPARE(doc.StyleCount, 2);
        doc.CurrentStyle = style;
        GlTestContext gl(kWidth, kHeight);
        QVERIFY2(gl.Ready(), "no compatibility-profile OpenGL context with a framebuffer object");
        CadScene scene(doc);
        scene.Paint(kWidth, kHeight);
        // The body: what is not the dark blue background. Dark: the image's background (grey 24) as the
        // lit texture shows it; a lit body is several times brighter.
        int body = 0;
        int dark = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const auto [r, g, b] = gl.Pixel(x, y);
                if (r < 10 && g < 10 && std::abs(b - 178) < 10)
                    continue;
                ++body;
                dark += std::max({r, g, b}) < 40 ? 1 : 0;
            }
        QVERIFY2(body > kWidth * kHeight / 5, qPrintable(QString::number(body)));
        QVERIFY2(dark < body / 200,
                 qPrintable(QStringLiteral("%1 dark of %2 on the body").arg(dark).arg(body)));
    }

    // Seen from any side the body shows no near-black patch, and showing the boxes changes none of its
    // pixels but those on and next to their edges. The sensor sees the body side on from -y: from the
    // far side (+y) it sees nothing, and the body there is drawn lit without the image, in one colour
    // but for the boundary lines.
    void everySideWithAndWithoutBoxes_data() {
        QTest::addColumn<int>("style");
        QTest::newRow("sedan") << 0;
        QTest::newRow("wagon") << 1;
    }
    void everySideWithAndWithoutBoxes() {
        QFETCH(int, style);
        struct Side {
            const char* name;
            double aboutX;
            double aboutY;
        };
        const Side sides[] = {
            {"the sensor's side", -90, 0}, {"the rear", -90, 90}, {"the far side", -90, 180},
            {"the front", -90, 270},       {"above", 0, 0},       {"below", 180, 0}};
        CVarnoluxDoc doc;
        document::ReadDocumentFile(doc, CString((demo / "demo.psr").c_str()));
        doc.CurrentStyle = style;
        GlTestContext gl(kWidth, kHeight);
        QVERIFY2(gl.Ready(), "no compatibility-profile OpenGL context with a framebuffer object");
        CadScene scene(doc);
        const auto pictures = [&] {
            std::vector<QImage> taken;
            for (const Side& side : sides) {
                scene.State().angles[0] = side.aboutX;
                scene.State().angles[1] = side.aboutY;
                scene.Paint(kWidth, kHeight);
                taken.push_back(gl.Picture());
            }
            return taken;
        };
        scene.Paint(kWidth, kHeight);
        const std::vector<QImage> plain = pictures();
        scene.showBoxes = true;
        scene.ReleaseDisplayList();
        const std::vector<QImage> boxes = pictures();

        for (size_t i = 0; i < std::size(sides); ++i) {
            const QString from = QStringLiteral("from %1: ").arg(sides[i].name);
            QVERIFY(boxes[i].pixel(kWidth / 2, kHeight / 2) != 0); // the picture was read
            int body = 0;
            int dark = 0;
            int compared = 0;
            int changed = 0;
            std::map<QRgb, int> colours;
            for (int y = 1; y < kHeight - 1; ++y)
                for (int x = 1; x < kWidth - 1; ++x) {
                    const QRgb c = plain[i].pixel(x, y);
                    if (Background(c))
                        continue;
                    ++body;
                    dark += std::max({qRed(c), qGreen(c), qBlue(c)}) < 40 ? 1 : 0;
                    ++colours[c];
                    bool edge = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            edge = edge || BoxEdge(boxes[i].pixel(x + dx, y + dy));
                    if (edge)
                        continue;
                    ++compared;
                    changed += boxes[i].pixel(x, y) != c ? 1 : 0;
                }
            QVERIFY2(body > 20000, qPrintable(from + QString::number(body)));
            QVERIFY2(dark < body / 200,
                     qPrintable(from + QStringLiteral("%1 dark of %2 on the body").arg(dark).arg(body)));
            QVERIFY2(compared > body / 4,
                     qPrintable(from + QStringLiteral("%1 of %2").arg(compared).arg(body)));
            QVERIFY2(
                changed == 0,
                qPrintable(
                    from +
                    QStringLiteral("%1 of %2 body pixels changed by the boxes").arg(changed).arg(compared)));
            if (sides[i].aboutX == -90 && sides[i].aboutY == 180) {
                int most = 0;
                for (const auto& [colour, count] : colours)
                    most = std::max(most, count);
                QVERIFY2(most > body * 9 / 10,
                         qPrintable(from +
                                    QStringLiteral("%1 of %2 in the commonest colour").arg(most).arg(body)));
            }
        }
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    DemoPictureTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DemoPictureTest.moc"
