// The file dialogs of Read IGS, Read BMP, Write BMP and Save Mask (Qt's own dialog, as the program shows it
// where the platform has none): each opens in the folder of the file last read or written, with that file
// selected and its Open button ready, also after another dialog went to another folder.
#include "ui/base/QtUiServices.h"

#include "UiTestSupport.h"

#include "afx/CFile.h"
#include "afx/ProfileSettings.h"
#include "document/VarnoluxDoc.h"
#include "imaging/Dib.h"
#include "kit/IwGfx.h"
#include "support/BuildPaths.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace ui::base;

namespace {

// The command's dialog as the operator finds it.
struct Shown {
    QString title;
    QString folder;
    QStringList selected;
    QString name;
    bool acceptEnabled = false;
};

QPushButton* AcceptButton(QFileDialog& dialog) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    if (!box)
        return nullptr;
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

} // namespace

class FileDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui_test::TestHome> home;
    std::shared_ptr<QtUiServices> services;
    std::unique_ptr<QWidget> frame;
    std::unique_ptr<CVarnoluxDoc> doc;

    QString Path(const QString& relative) const { return QDir(home->Path()).absoluteFilePath(relative); }

    // Runs a command whose file dialogs come up; records what each shows once its folder is read, then
    // types the path given for it (a new file) or else clicks the ready Open or Save button.
    void Run(const std::function<void()>& command, const QStringList& typed, QList<Shown>& shown) {
        int unexpected = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("answered").toBool())
                return;
            dialog->setProperty("answered", true);
            if (shown.size() == typed.size()) {
                ++unexpected;
                dialog->reject();
                return;
            }
            const QString answer = typed[shown.size()];
            Answer(*dialog, answer, shown.emplace_back());
            if (QTest::currentTestFailed() && dialog->isVisible())
                dialog->reject();
        });
        poll.start(5);
        command();
        if (shown.size() + unexpected != typed.size())
            QTest::qFail(qPrintable(QString("%1 file dialogs came up, not %2")
                                        .arg(shown.size() + unexpected)
                                        .arg(typed.size())),
                         __FILE__, __LINE__);
        QVERIFY2(!QApplication::activeModalWidget(), "a dialog is still up");
    }
    void Run(const std::function<void()>& command, const QString& typed, Shown& shown) {
        QList<Shown> all;
        Run(command, QStringList{typed}, all);
        if (!all.isEmpty())
            shown = all.front();
    }
    static void Answer(QFileDialog& dialog, const QString& typed, Shown& shown) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        QPushButton* accept = AcceptButton(dialog);
        QVERIFY(name && accept);
        // The dialog reads the folder after it shows: Open is ready once the selected file is seen.
        QTest::qWait(300);
        if (!name->text().isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(accept->isEnabled(), 3000);
        shown = {dialog.windowTitle(), dialog.directory().absolutePath(), dialog.selectedFiles(),
                 name->text(), accept->isEnabled()};
        if (typed.isEmpty()) {
            QTest::mouseClick(accept, Qt::LeftButton);
            return;
        }
        name->setFocus();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, typed);
        // The list of completions that typing opens goes first, as the operator closes it.
        if (QWidget* completions = QApplication::activePopupWidget())
            completions->close();
        QTest::keyClick(name, Qt::Key_Return);
    }

private slots:
    void init() {
        home = std::make_unique<ui_test::TestHome>();
        services = std::make_shared<QtUiServices>();
        afx::SetUi(services);
        frame = std::make_unique<QWidget>();
        frame->resize(400, 300);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        services->SetMainFrame(frame.get(), {});
        iwgfx_SetOpenGLOutput(0);
        doc = std::make_unique<CVarnoluxDoc>();

        for (const char* folder : {"iges", "bmp", "out"})
            QVERIFY(QDir(home->Path()).mkpath(folder));
        QVERIFY(QFile::copy(QString::fromStdString(test_support::SourcePath("tests/kit/data/surface128.igs")),
                            Path("iges/UKI.igs")));
        imaging::CDib image(300, 200, 8);
        image.CreateSection();
        image.Fill(200);
        CFile file;
        QVERIFY(
            file.Open(Path("bmp/scan.bmp").toLocal8Bit().constData(), CFile::modeCreate | CFile::modeWrite));
        QVERIFY(image.WriteBmp(&file));
        file.Close();
    }
    void cleanup() {
        doc.reset();
        services->SetMainFrame(nullptr, {});
        afx::SetUi(nullptr);
        frame.reset();
        services.reset();
        home.reset();
    }

    void eachDialogOpensAtTheLastFile() {
        ui_test::MessageBoxAnswers boxes;
        const auto readIgs = [this] { doc->OnReadIgsDataFile(); };
        const auto readBmp = [this] { doc->ReadSensorBmp(); };
        const auto writeBmp = [this] { doc->WriteSensorBmp(true); };
        struct Step {
            const char* what;
            std::function<void()> command;
            QString folder;   // where the dialog opens, below the start-up folder
            QString selected; // the file selected there; empty for none
            QString typed;    // the file the operator then types; empty to take the selected one
        };
        // Each command follows one whose dialog went to another folder.
        const Step steps[] = {
            {"first Read IGS", readIgs, "", "", "iges/UKI.igs"},
            {"first Read BMP", readBmp, "", "", "bmp/scan.bmp"},
            {"Read IGS again", readIgs, "iges", "iges/UKI.igs", ""},
            {"Read BMP again", readBmp, "bmp", "bmp/scan.bmp", ""},
            {"Write BMP", writeBmp, "bmp", "bmp/scan.bmp", "out/written.bmp"},
            {"Read BMP after Write BMP", readBmp, "out", "out/written.bmp", ""},
        };
        for (const Step& step : steps) {
            Shown shown;
            Run(step.command, step.typed.isEmpty() ? QString() : Path(step.typed), shown);
            if (QTest::currentTestFailed())
                QFAIL(step.what);
            QVERIFY2(shown.folder == QDir(Path(step.folder)).absolutePath(),
                     qPrintable(QString("%1: %2").arg(step.what, shown.folder)));
            if (step.selected.isEmpty()) {
                QVERIFY2(shown.name.isEmpty(), qPrintable(QString("%1: %2").arg(step.what, shown.name)));
            } else {
                QVERIFY2(shown.selected == QStringList{Path(step.selected)},
                         qPrintable(QString("%1: %2").arg(step.what, shown.selected.join(", "))));
                QCOMPARE(shown.name, QFileInfo(step.selected).fileName());
                QVERIFY2(shown.acceptEnabled, step.what);
            }
        }
        // The commands took the files the dialogs gave them.
        QCOMPARE(doc->IgesPaths[0].GetSize(), 1);
        QCOMPARE(QString(doc->IgesPaths[0][0].GetString()), Path("iges/UKI.igs"));
        QCOMPARE(doc->SensorImageLive[0], 1);
        QVERIFY(QFileInfo(Path("out/written.bmp")).size() > 0);
        QCOMPARE(boxes.Texts(), QStringList());
    }

    // Save Mask offers a real name, the number after the highest of the pattern's files, in the folder of
    // its last file, also when that file is gone and another dialog went elsewhere since; a pattern typed
    // as the name writes nothing and the dialog comes again.
    void maskSaveOffersTheNextFreeNameInItsOwnFolder() {
        ui_test::MessageBoxAnswers boxes;
        QVERIFY(QDir(home->Path()).mkpath("masks"));
        for (const char* name : {"masks/MaskScan1.bmp", "masks/MaskScan3.bmp", "masks/MaskTool7.bmp"})
            QVERIFY(QFile::copy(Path("bmp/scan.bmp"), Path(name)));
        // The last scanner mask, deleted since.
        afx::Profile().WriteProfileString(afx::kProfileSection, "BMPScanPathName",
                                          Path("masks/MaskScan2.bmp").toLocal8Bit().constData());
        Shown read;
        Run([this] { doc->ReadSensorBmp(); }, Path("bmp/scan.bmp"), read);
        const auto saveScanner = [this] { doc->SaveMaskBitmap(false); };

        QList<Shown> shown;
        Run(saveScanner, {"MaskScan*.bmp", ""}, shown);
        QCOMPARE(shown.size(), 2);
        for (const Shown& dialog : shown) {
            QCOMPARE(dialog.title, QStringLiteral("Save Scanner Mask (Grey)"));
            QCOMPARE(dialog.folder, QDir(Path("masks")).absolutePath());
            QCOMPARE(dialog.name, QStringLiteral("MaskScan4.bmp"));
            QVERIFY(dialog.acceptEnabled);
        }
        QCOMPARE(boxes.Texts().size(), 1);
        QVERIFY2(boxes.Texts()[0].startsWith("No file is written as \"MaskScan*.bmp\""),
                 qPrintable(boxes.Texts()[0]));
        QCOMPARE(QDir(Path("masks")).entryList(QDir::Files),
                 (QStringList{"MaskScan1.bmp", "MaskScan3.bmp", "MaskScan4.bmp", "MaskTool7.bmp"}));
        QVERIFY(QFileInfo(Path("masks/MaskScan4.bmp")).size() > 0);
        QCOMPARE(
            QString(afx::Profile().GetProfileString(afx::kProfileSection, "BMPScanFileName", "").GetString()),
            QStringLiteral("MaskScan4.bmp"));

        // The next save offers the number after the file just written.
        shown.clear();
        Run(saveScanner, {""}, shown);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].name, QStringLiteral("MaskScan5.bmp"));
        QVERIFY(QFileInfo(Path("masks/MaskScan5.bmp")).size() > 0);
        QCOMPARE(boxes.Texts().size(), 1);
    }
};

QTEST_MAIN(FileDialogsTest)
#include "FileDialogsTest.moc"
