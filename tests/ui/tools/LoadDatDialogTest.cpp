// The Load DAT dialog over the document's Read DAT command.
#include "DialogTestSupport.h"

#include "support/LogLines.h"
#include "ui/base/PathEdit.h"
#include "ui/tools/CDialogLoadDAT.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

using namespace dialog_test;

namespace {

QPushButton* Button(QDialog* dialog, QDialogButtonBox::StandardButton which) {
    return dialog->findChild<QDialogButtonBox*>()->button(which);
}

} // namespace

class LoadDatDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Environment> env;

private slots:
    void init() { env = std::make_unique<Environment>(); }
    void cleanup() { env.reset(); }

    // A long path in the field, not being edited: the dialog opens wide enough for the field to show the
    // file's name whole after "…" and the folders that fit, while the whole path stays its text and its
    // tooltip.
    void aLongPathShowsItsFileName() {
        ui::tools::CDialogLoadDAT dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* field = Child<ui::base::PathEdit>(&dialog, "path");
        const QString path = "/home/operator/line/calibration/2026-12-16/morning-shift/sensors/"
                             "all-four-sensors-after-cleaning.dat";
        field->setText(path);
        QCOMPARE(field->text(), path);
        QCOMPARE(field->toolTip(), path);
        // Not being edited: the keyboard elsewhere in the dialog.
        Child<QPushButton>(&dialog, "browse")->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        const QString shown = field->ShownText();
        QVERIFY2(shown.startsWith(QString::fromUtf8("\u2026/")) &&
                     shown.endsWith("/all-four-sensors-after-cleaning.dat"),
                 qPrintable(shown));
    }

    // What the operator chose reaches the document's read, and the sensor choices are kept.
    void chosenSensorsAreRead() {
        env->profile->WriteProfileInt(afx::kProfileSection, "SensorSelect1", 1);
        CVarnoluxDoc doc;
        const QString path = QString::fromStdString((env->home / "missing.dat").string());
        test_support::DialogAnswer<ui::tools::CDialogLoadDAT> answer(
            [path](ui::tools::CDialogLoadDAT* dialog) {
                QVERIFY(Child<QCheckBox>(dialog, "sensor1")->isChecked());
                QVERIFY(!Child<QCheckBox>(dialog, "sensor0")->isChecked());
                Retype(Child<QLineEdit>(dialog, "path"), path);
                ClickBox(Child<QCheckBox>(dialog, "sensor1"));
                ClickBox(Child<QCheckBox>(dialog, "sensor0"));
                ClickBox(Child<QCheckBox>(dialog, "sensor3"));
                QCOMPARE(Child<QCheckBox>(dialog, "sensor3")->text(), QStringLiteral("Sensor 3"));
                QTest::mouseClick(Button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
            });
        doc.OnReadDatFile();
        QVERIFY(answer.Done());
        const std::string missing = "Could not open file:" + path.toStdString();
        QCOMPARE(env->MessageTexts(), (std::vector<std::string>{missing, missing}));
        QCOMPARE(env->Int("SensorSelect0"), 1);
        QCOMPARE(env->Int("SensorSelect1"), 0);
        QCOMPARE(env->Int("SensorSelect3"), 1);
        QCOMPARE(env->Text("DATFileName"), path.toStdString());
        // The log counts the sensors it reads from 1, and names each that was not read by the number
        // of the line that began its reading.
        const std::string notRead = " was not read from " + path.toStdString() + " *****";
        const std::vector<std::string> said = {"Reading data for sensor 1", "***** Error: Sensor 1" + notRead,
                                               "Reading data for sensor 4",
                                               "***** Error: Sensor 4" + notRead};
        const std::vector<std::string> lines = test_support::LogLines(doc);
        // Some of these lines end in a line break of their own.
        const auto sameLine = [](const std::string& line, const std::string& text) {
            return line.substr(0, line.find_last_not_of('\n') + 1) == text;
        };
        std::string all;
        for (const std::string& line : lines)
            all += line + "|";
        QVERIFY2(std::search(lines.begin(), lines.end(), said.begin(), said.end(), sameLine) != lines.end(),
                 all.c_str());
    }

    // Sensors 4 to 7 have no place in a document: OK is refused with a message until they are cleared.
    void sensorsBeyondTheDocumentAreRefused_data() {
        QTest::addColumn<int>("sensor");
        QTest::newRow("sensor 4") << 4;
        QTest::newRow("sensor 7") << 7;
    }
    void sensorsBeyondTheDocumentAreRefused() {
        QFETCH(int, sensor);
        CVarnoluxDoc doc;
        bool stayedOpen = false;
        const QByteArray name = QByteArray("sensor") + QByteArray::number(sensor);
        test_support::DialogAnswer<ui::tools::CDialogLoadDAT> answer(
            [&stayedOpen, name](ui::tools::CDialogLoadDAT* dialog) {
                QCheckBox* beyond = Child<QCheckBox>(dialog, name.constData());
                ClickBox(beyond);
                QTest::mouseClick(Button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
                stayedOpen = dialog->isVisible();
                ClickBox(beyond);
                QTest::mouseClick(Button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
            });
        doc.OnReadDatFile();
        QVERIFY(answer.Done());
        QVERIFY(stayedOpen);
        const std::vector<std::string> messages = env->MessageTexts();
        QCOMPARE(messages.size(), std::size_t(1));
        QVERIFY(messages[0].find("Sensor " + std::to_string(sensor) + " can not be loaded") == 0);
        QCOMPARE(env->Int(("SensorSelect" + std::to_string(sensor)).c_str()), 0);
    }

    // Browse: a chosen file goes to the field and to DATBrousePathName, which starts the next Browse;
    // a cancelled one changes neither.
    void browse_data() {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("file chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void browse() {
        QFETCH(bool, chosen);
        const std::string before = (env->home / "old.dat").string();
        const std::string picked = (env->home / "sub" / "new.dat").string();
        env->profile->WriteProfileString(afx::kProfileSection, "DATBrousePathName", before.c_str());
        env->ui->ChooseFileNext(chosen ? std::optional<CString>(picked.c_str()) : std::nullopt);
        env->ui->ChooseFileNext(std::nullopt);
        CVarnoluxDoc doc;
        QString shownPath;
        test_support::DialogAnswer<ui::tools::CDialogLoadDAT> answer(
            [&shownPath](ui::tools::CDialogLoadDAT* dialog) {
                Retype(Child<QLineEdit>(dialog, "path"), QStringLiteral("typed.dat"));
                QTest::mouseClick(Child<QPushButton>(dialog, "browse"), Qt::LeftButton);
                shownPath = Child<QLineEdit>(dialog, "path")->text();
                QTest::mouseClick(Child<QPushButton>(dialog, "browse"), Qt::LeftButton);
                QTest::mouseClick(Button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
            });
        doc.OnReadDatFile();
        QVERIFY(answer.Done());
        const std::string expected = chosen ? picked : before;
        QCOMPARE(shownPath.toStdString(), chosen ? picked : std::string("typed.dat"));
        QCOMPARE(env->Text("DATBrousePathName"), expected);
        const auto choices = env->ui->FileChoices();
        QCOMPARE(choices.size(), std::size_t(2));
        QCOMPARE(choices[0].title.str(), std::string("Open DAT file"));
        QCOMPARE(choices[0].filter.str(), std::string("DAT File (*.dat)"));
        QCOMPARE(choices[0].initialFolder.str(), before);
        QCOMPARE(choices[1].initialFolder.str(), expected);
    }

    // The flip box writes its setting when clicked, also when the dialog is then cancelled.
    void flipIsWrittenAtOnce() {
        CVarnoluxDoc doc;
        test_support::DialogAnswer<ui::tools::CDialogLoadDAT> answer([](ui::tools::CDialogLoadDAT* dialog) {
            QCheckBox* flip = Child<QCheckBox>(dialog, "flip");
            QVERIFY(!flip->isChecked());
            ClickBox(flip);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        doc.OnReadDatFile();
        QVERIFY(answer.Done());
        QCOMPARE(env->Int("DATLeftRightFlipFlag"), 1);
        QVERIFY(env->MessageTexts().empty());
    }
};

QTEST_MAIN(LoadDatDialogTest)
#include "LoadDatDialogTest.moc"
