// The command line: which switches count, registration and unregistration, the embedding switch,
// a component framework that cannot start.
#include "ui/app/CommandLine.h"
#include "ui/app/Application.h"
#include "ui/app/MainFrame.h"
#include "ui/app/Registration.h"

#include "UiTestSupport.h"

#include <QFile>
#include <QTest>

using namespace ui::base;
using namespace ui::app;
using Registration = StartOptions::Registration;

Q_DECLARE_METATYPE(Registration)

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Registration>("registration");
        QTest::addColumn<bool>("embedding");
        QTest::addColumn<int>("quitAfter");
        QTest::newRow("nothing") << QStringList() << Registration::None << false << -1;
        QTest::newRow("/RegServer") << QStringList{"/RegServer"} << Registration::Register << false << -1;
        QTest::newRow("-regserver") << QStringList{"-regserver"} << Registration::Register << false << -1;
        QTest::newRow("-unregserver")
            << QStringList{"-unregserver"} << Registration::Unregister << false << -1;
        QTest::newRow("/UnregServer after a file")
            << QStringList{"body.psr", "/UnregServer"} << Registration::Unregister << false << -1;
        QTest::newRow("switch not at the end")
            << QStringList{"/RegServer", "/x"} << Registration::None << false << -1;
        QTest::newRow("longer word") << QStringList{"/RegServers"} << Registration::None << false << -1;
        QTest::newRow("-Embedding") << QStringList{"-Embedding"} << Registration::None << true << -1;
        QTest::newRow("/automation") << QStringList{"/automation"} << Registration::None << true << -1;
        QTest::newRow("a file") << QStringList{"/data/body.psr"} << Registration::None << false << -1;
        QTest::newRow("quit after") << QStringList{"--quit-after=1500"} << Registration::None << false
                                    << 1500;
        QTest::newRow("bad quit after")
            << QStringList{"--quit-after=soon"} << Registration::None << false << -1;
    }
    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(Registration, registration);
        QFETCH(bool, embedding);
        QFETCH(int, quitAfter);
        const StartOptions options = ParseCommandLine(arguments);
        QCOMPARE(options.registration, registration);
        QCOMPARE(options.embedding, embedding);
        QCOMPARE(options.showSplash, !embedding);
        QCOMPARE(options.quitAfterMilliseconds, quitAfter);
    }

    // The options of a scripted run: the document to process, the vehicles to end after, the
    // pictures' folder. A bare file name still opens nothing.
    void scriptedRun_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("scans");
        QTest::addColumn<QString>("screenshots");
        QTest::newRow("none") << QStringList{"/data/demo.psr"} << QString() << -1 << QString();
        QTest::newRow("all three") << QStringList{"--process=/data/demo.psr", "--scans=10",
                                                  "--screenshots=/tmp/s"}
                                   << "/data/demo.psr" << 10 << "/tmp/s";
        QTest::newRow("process only") << QStringList{"--process=a b.psr"} << "a b.psr" << -1 << QString();
        QTest::newRow("zero scans") << QStringList{"--process=d.psr", "--scans=0"} << "d.psr" << -1
                                    << QString();
        QTest::newRow("bad scans") << QStringList{"--process=d.psr", "--scans=ten"} << "d.psr" << -1
                                   << QString();
    }
    void scriptedRun() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(int, scans);
        QFETCH(QString, screenshots);
        const StartOptions options = ParseCommandLine(arguments);
        QCOMPARE(options.processFile, file);
        QCOMPARE(options.scans, scans);
        QCOMPARE(options.screenshotFolder, screenshots);
        QCOMPARE(options.registration, Registration::None);
    }

    void registrationSwitchesRegisterAndEnd() {
        ui_test::TestHome home;
        const RegistrationPaths paths = DefaultRegistrationPaths();
        QCOMPARE(paths.dataHome, home.Path() + "/data");
        {
            Application app;
            QCOMPARE(app.Start({"/RegServer"}), std::optional<int>(0));
            QVERIFY(!app.Frame()); // no window
        }
        QFile registry(home.Path() + "/com-classes.ini");
        QVERIFY(registry.open(QIODevice::ReadOnly));
        const QString classes = registry.readAll();
        registry.close();
        QVERIFY(classes.contains("libKortabase.so"));
        QVERIFY(classes.contains("libTavril.so"));
        QFile desktop(DesktopEntryPath(paths));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QString entry = desktop.readAll();
        QVERIFY(entry.contains("Exec=\"" + paths.program + "\""));
        QVERIFY(entry.contains("MimeType=application/x-varnolux-repair;"));
        QFile mime(MimePackagePath(paths));
        QVERIFY(mime.open(QIODevice::ReadOnly));
        QVERIFY(QString(mime.readAll()).contains("<glob pattern=\"*.psr\"/>"));

        {
            Application app;
            QCOMPARE(app.Start({"-unregserver"}), std::optional<int>(0));
        }
        QVERIFY(!QFile::exists(DesktopEntryPath(paths)));
        QVERIFY(!QFile::exists(MimePackagePath(paths)));
        QVERIFY(registry.open(QIODevice::ReadOnly));
        const QString after = registry.readAll();
        QVERIFY(!after.contains("libKortabase.so"));
        QVERIFY(!after.contains("libTavril.so"));
    }

    void embeddingEndsAtOnceWithoutAWindow() {
        ui_test::TestHome home;
        Application app;
        QCOMPARE(app.Start({"-Embedding"}), std::optional<int>(1));
        QVERIFY(!app.Frame());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!w->isVisible());
    }

    void componentFrameworkThatCannotStartEndsTheProgram() {
        ui_test::TestHome home;
        // The class registry is a folder: nothing can be read from it.
        QVERIFY(QDir(home.Path()).mkpath("registry-folder"));
        ::setenv("VARNOLUX_COM_REGISTRY", (home.Path() + "/registry-folder").toLocal8Bit().constData(), 1);
        ui_test::MessageBoxAnswers boxes;
        Application app;
        QCOMPARE(app.Start({}), std::optional<int>(1));
        QVERIFY(!app.Frame());
        QCOMPARE(boxes.Titles(), QStringList({"Varnolux COM initialization"}));
        QVERIFY(boxes.Texts().at(0).startsWith("There was an error initializing COM."));
    }

    void startupFolderSettingThatCannotBeUsedIsReported() {
        ui_test::TestHome home;
        home.Settings().WriteProfileString("VarnoluxInstall", "startupPath", "");
        ui_test::MessageBoxAnswers boxes;
        Application app;
        QCOMPARE(app.Start({"-Embedding"}), std::optional<int>(1));
        QCOMPARE(boxes.Texts(),
                 QStringList({QString("Unable to find startup path in registery\nWill use %1 instead.")
                                  .arg(home.Path())}));
    }
};

QTEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
