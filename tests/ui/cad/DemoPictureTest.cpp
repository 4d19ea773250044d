// The demo installation's document in the CAD scene, each body style side on as the CAD window opens it
// (Mesa under xvfb-run): every body is drawn lit by its texture, with no patch of the image's dark
// background on it.
#include "GlTestContext.h"
#include "ui/cad/CadScene.h"

#include "document/DocumentFile.h"
#include "document/VarnoluxDoc.h"
#include "support/BuildPaths.h"
#include "support/DocumentSurroundings.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace ui::cad;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 400;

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
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    DemoPictureTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DemoPictureTest.moc"
