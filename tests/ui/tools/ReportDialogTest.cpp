// The report dialog over a document: the report day, the shift report pages of a seeded day from
// the vehicle database through the database component, and the name lists opened through the
// desktop's handler for local files.
#include "Components.h"
#include "DialogTestSupport.h"

#include "kortabase/new_database.h"
#include "seeded_day.h"
#include "ui/tools/CDialogReporter.h"

#include <QDateEdit>
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>

using namespace dialog_test;

namespace {

// Stands in for the desktop: records the local files it is asked to open.
class DesktopOpener : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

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
    DesktopOpener desktop;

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
        desktop.opened.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "Open");
    }
    void cleanup() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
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
        test_support::DialogAnswer<ui::tools::CDialogReporter> answer(
            [button](ui::tools::CDialogReporter* dialog) {
                QTest::mouseClick(Child<QPushButton>(dialog, button.constData()), Qt::LeftButton);
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
        doc->OnReportTool();
        QVERIFY(answer.Done());
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path.string()))});
        QVERIFY(fs::exists(path));
        QCOMPARE(ReadText(path), before);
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

    // Without a desktop handler for files (no xdg-open on the path) the operator is told so.
    void noEditorIsReported() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString((env->home / "no-programs").string()));
        test_support::DialogAnswer<ui::tools::CDialogReporter> answer([](ui::tools::CDialogReporter* dialog) {
            QTest::mouseClick(Child<QPushButton>(dialog, "editVehicleNames"), Qt::LeftButton);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        doc->OnReportTool();
        QVERIFY(answer.Done());
        qputenv("PATH", savedPath);
        const std::string path = (env->home / "VehicleNames.txt").string();
        QCOMPARE(env->MessageTexts(),
                 std::vector<std::string>{"No text editor could be started for " + path +
                                          ".\nOpen the file with an editor of your choice."});
        QVERIFY(desktop.opened.isEmpty());
    }
};

QTEST_MAIN(ReportDialogTest)
#include "ReportDialogTest.moc"
