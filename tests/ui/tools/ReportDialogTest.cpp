// The report dialog over a document: the report day, the shift report pages of a seeded day from
// the vehicle database through the database component, and the name lists opened through the
// desktop's opener for files (a program named xdg-open on the path).
#include "Components.h"
#include "DialogTestSupport.h"

#include "kortabase/new_database.h"
#include "seeded_day.h"
#include "ui/tools/CDialogReporter.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QProcess>
#include <QPushButton>

#include <fstream>

using namespace dialog_test;

namespace {

// A folder of programs that stands for the path while it lives, holding an xdg-open that runs script
// (none where script is empty).
class ProgramPath {
public:
    ProgramPath(const fs::path& folder, const std::string& script) : saved_(qgetenv("PATH")) {
        fs::create_directories(folder);
        if (!script.empty()) {
            const fs::path opener = folder / "xdg-open";
            std::ofstream(opener) << "#!/bin/sh\n" << script << "\n";
            fs::permissions(opener, fs::perms::owner_all);
        }
        qputenv("PATH", QByteArray::fromStdString(folder.string()));
    }
    ~ProgramPath() { qputenv("PATH", saved_); }
    ProgramPath(const ProgramPath&) = delete;
    ProgramPath& operator=(const ProgramPath&) = delete;

private:
    QByteArray saved_;
};

// True once no opener the dialog started runs any more.
bool OpenersDone() {
    return QCoreApplication::instance()->findChildren<QProcess*>().isEmpty();
}

class LogView : public DocumentView {
public:
    DocumentViewKind Kind() const override { return DocumentViewKind::Log; }
    void Invalidate() override {}
    void ReloadPage() override { ++reloaded; }
    int reloaded = 0;
};

} // namespace

class ReportDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Environment> env;
    std::unique_ptr<CVarnoluxDoc> doc;

    std::string Page(const char* name) const { return ReadText(env->home / name); }

private slots:
    void init() {
        env = std::make_unique<Environment>();
        QVERIFY(RegisterComponents(env->home));
        const std::string database = (env->home / "vehicles.sqlite").string();
        kortabase::CreateDatabaseFile(database);
        report_test::SeedShiftDay(database);
        report_test::WriteSeededNameLists(env->home.string());
        env->profile->WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", database.c_str());
        doc = std::make_unique<CVarnoluxDoc>();
    }
    void cleanup() {
        doc.reset();
        ReleaseComponents();
        env.reset();
    }

    void generateReportWritesTheChosenDay() {
        LogView log;
        doc->AddView(&log);
        const int reloadsBefore = log.reloaded;
        test_support::DialogAnswer<ui::tools::CDialogReporter> answer([](ui::tools::CDialogReporter* dialog) {
            Child<QDateEdit>(dialog, "date")->setDate(QDate(2026, 3, 7));
            QTest::mouseClick(Child<QPushButton>(dialog, "generateReport"), Qt::LeftButton);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        doc->OnReportTool();
        QVERIFY(answer.Done());
        QCOMPARE(doc->ReportDay, 7);
        QCOMPARE(doc->ReportMonth, 3);
        QCOMPARE(doc->ReportYear, 2026);
        QVERIFY(env->MessageTexts().empty());
        const std::string shift1 = Page("report2.htm");
        QVERIFY(shift1.find("<h3 ALIGN=RIGHT> 3/ 7/2026</h3>") != std::string::npos);
        QVERIFY(shift1.find("<BR><B>2 Sedans were scanned</B>") != std::string::npos);
        QVERIFY(shift1.find("<td>Hood</td>\n<td>2.50</td>") != std::string::npos);
        QVERIFY(Page("report3.htm").find("<BR><B>3 Sedans were scanned</B>") != std::string::npos);
        QVERIFY(Page("report1.htm").find("<frameset") != std::string::npos);
        QVERIFY(log.reloaded > reloadsBefore);
        doc->RemoveView(&log);
    }

    void changingTheDateWritesNoReport() {
        test_support::DialogAnswer<ui::tools::CDialogReporter> answer([](ui::tools::CDialogReporter* dialog) {
            QDateEdit* date = Child<QDateEdit>(dialog, "date");
            date->setDate(QDate(2025, 12, 31));
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        doc->OnReportTool();
        QVERIFY(answer.Done());
        QCOMPARE(doc->ReportDay, 31);
        QCOMPARE(doc->ReportMonth, 12);
        QCOMPARE(doc->ReportYear, 2025);
        QVERIFY(!fs::exists(env->home / "report2.htm"));
    }

    // Each list opens in the desktop's editor for local files; a missing list is made empty first.
    void nameListsOpenInTheEditor_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("missing");
        QTest::newRow("vehicle names") << QByteArray("editVehicleNames") << "VehicleNames.txt" << false;
        QTest::newRow("zone names") << QByteArray("editZoneNames") << "ZoneNames.txt" << false;
        QTest::newRow("zone names missing") << QByteArray("editZoneNames") << "ZoneNames.txt" << true;
    }
    void nameListsOpenInTheEditor() {
        QFETCH(QByteArray, button);
        QFETCH(QString, file);
        QFETCH(bool, missing);
        const fs::path path = env->home / file.toStdString();
        if (missing)
            fs::remove(path);
        const std::string before = missing ? std::string() : ReadText(path);
        // The opener notes what it was given and whether that file was there; it goes on after the
        // dialog has closed.
        const fs::path noted = env->home / "opened.txt";
        ProgramPath programs(env->home / "programs",
                             "/bin/sleep 0.3; { printf '%s\\n' \"$@\"; test -f \"$1\" && echo there; } > '" +
                                 noted.string() + "'");
        test_support::DialogAnswer<ui::tools::CDialogReporter> answer(
            [button](ui::tools::CDialogReporter* dialog) {
                QTest::mouseClick(Child<QPushButton>(dialog, button.constData()), Qt::LeftButton);
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
        doc->OnReportTool();
        QVERIFY(answer.Done());
        QTRY_VERIFY_WITH_TIMEOUT(OpenersDone(), 10000);
        QCOMPARE(ReadText(noted), path.string() + "\nthere\n");
        QCOMPARE(ReadText(path), before);
        QVERIFY(env->MessageTexts().empty());
    }

    // Enter closes the dialog as Esc does, from the date field where it opens.
    void enterAndEscapeClose_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void enterAndEscapeClose() {
        QFETCH(int, key);
        bool closedByKey = false;
        test_support::DialogAnswer<ui::tools::CDialogReporter> answer(
            [key, &closedByKey](ui::tools::CDialogReporter* dialog) {
                QTest::keyClick(Child<QDateEdit>(dialog, "date"), Qt::Key(key));
                closedByKey = !dialog->isVisible();
                if (!closedByKey)
                    dialog->reject();
            });
        doc->OnReportTool();
        QVERIFY(answer.Done());
        QVERIFY(closedByKey);
        QVERIFY(env->MessageTexts().empty());
    }

    // When no editor can be started the operator is told so, with the file's path: without the desktop's
    // opener (no xdg-open on the path), and when the opener finds no editor for the file (as xdg-open
    // does on a display without a desktop, with the same message and exit status).
    void noEditorIsReported_data() {
        QTest::addColumn<QString>("opener");
        QTest::newRow("no opener") << QString();
        QTest::newRow("opener finds no editor") << QStringLiteral(
            "/bin/sleep 0.3; echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3");
    }
    void noEditorIsReported() {
        QFETCH(QString, opener);
        ProgramPath programs(env->home / "programs", opener.toStdString());
        const std::string path = (env->home / "VehicleNames.txt").string();
        const std::vector<std::string> said = {"No text editor could be started for " + path +
                                               ".\nOpen the file with an editor of your choice."};
        test_support::DialogAnswer<ui::tools::CDialogReporter> answer(
            [&](ui::tools::CDialogReporter* dialog) {
                QTest::mouseClick(Child<QPushButton>(dialog, "editVehicleNames"), Qt::LeftButton);
                QTRY_COMPARE_WITH_TIMEOUT(env->MessageTexts(), said, 10000);
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
        doc->OnReportTool();
        QVERIFY(answer.Done());
        QTRY_VERIFY_WITH_TIMEOUT(OpenersDone(), 10000);
        QCOMPARE(env->MessageTexts(), said);
        QCOMPARE(env->ui->Messages()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    }
};

QTEST_MAIN(ReportDialogTest)
#include "ReportDialogTest.moc"
