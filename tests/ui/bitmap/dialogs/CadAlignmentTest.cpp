// "CAD Alignment": its buttons make the same adjustments as the view's keys, the sensitivity it sends,
// finishing with Enter and leaving with Esc, Reset/Start Over, its pictures, and how the command opens it.
#include "BitmapDialogsFixture.h"

#include "FiducialRegions.h"

#include "ui/bitmap/dialogs/BitmapDialogs.h"
#include "ui/bitmap/dialogs/CadAlignmentDialog.h"

#include "document/BitmapKeys.h"

#include <QComboBox>
#include <QImage>
#include <QPushButton>

#include <array>
#include <cstring>
#include <memory>

using namespace bitmap_dialogs_test;
using document::KeyModifier;
using document_test::ColumnEdge;
using document_test::kSide;
using imaging::CFeducialInfo;
using ui::bitmap::dialogs::CadAlignmentDialog;

namespace {

struct Calibration {
    std::array<float, 16> matrix;
    double scale;
    double skew;
    bool operator==(const Calibration&) const = default;
};

// Printed by a failed comparison.
char* toString(const Calibration& c) {
    QString text = QString("scale %1, skew %2, matrix").arg(c.scale, 0, 'g', 17).arg(c.skew, 0, 'g', 17);
    for (float m : c.matrix)
        text += QString(" %1").arg(m, 0, 'g', 9);
    return qstrdup(qPrintable(text));
}

Calibration CalibrationOf(const CVarnoluxDoc& d) {
    Calibration c{};
    std::memcpy(c.matrix.data(), d.matrix, sizeof d.matrix);
    c.scale = d.scale;
    c.skew = d.skew;
    return c;
}

QString Label(const document::AdjustmentSensitivity& sensitivity) {
    return QString::fromStdString(sensitivity.stepLabel.str());
}

} // namespace

class CadAlignmentTest : public QObject, BitmapDialogsTest {
    Q_OBJECT

    std::unique_ptr<CadAlignmentDialog> Show() {
        auto dialog = std::make_unique<CadAlignmentDialog>(*doc, *host);
        dialog->show();
        return dialog;
    }

private slots:
    void init() {
        SetUp();
        doc->ResetCalibration();
    }
    void cleanup() { TearDown(); }

    void showingUnlocksAndSendsTheSensitivity() {
        QCOMPARE(doc->locked, 1);
        QCOMPARE_EQ(host->sensitivity.stepFactor, 7.0 / 6.0); // a new view's factor is that of level 01
        auto dialog = Show();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("CAD Alignment"));
        QCOMPARE(dialog->SensitivityBox()->currentText(), QStringLiteral("03"));
        QCOMPARE(doc->locked, 0);
        QCOMPARE_EQ(host->sensitivity.stepFactor, 1.04);
        QCOMPARE(Label(host->sensitivity), QStringLiteral("03"));

        // Keys in turn on the same box.
        struct Case {
            Qt::Key key;
            const char* label;
            double factor;
        } cases[] = {
            {Qt::Key_End, "10", 1.00001}, {Qt::Key_Home, "01", 7.0 / 6.0}, {Qt::Key_Down, "02", 13.0 / 12.0}};
        for (const Case& c : cases) {
            const CaseNote note(QString("to level %1").arg(c.label));
            QTest::keyClick(dialog->SensitivityBox(), c.key);
            QCOMPARE(Label(host->sensitivity), QString(c.label));
            QCOMPARE_EQ(host->sensitivity.stepFactor, c.factor);
        }
    }

    // Each button changes the calibration exactly as its key does in the view (Ctrl or Shift held), at
    // the sensitivity chosen, and with the effects of a calibration change.
    void buttonsMakeTheKeysAdjustments() {
        using namespace document;
        // Clicked in turn, each from where the last left the calibration.
        struct Case {
            int id;
            int key;
            KeyModifier modifier;
        } cases[] = {
            {1000, kKeyLeft, KeyModifier::Ctrl},  {1001, kKeyRight, KeyModifier::Ctrl},
            {1002, kKeyUp, KeyModifier::Ctrl},    {1003, kKeyDown, KeyModifier::Ctrl},
            {1004, kKeyAdd, KeyModifier::Ctrl},   {1005, kKeySubtract, KeyModifier::Ctrl},
            {1006, kKeyUp, KeyModifier::Shift},   {1007, kKeyDown, KeyModifier::Shift},
            {1072, kKeyLeft, KeyModifier::Shift}, {1073, kKeyRight, KeyModifier::Shift},
        };
        auto dialog = Show();
        QTest::keyClick(dialog->SensitivityBox(), Qt::Key_Home); // level 01
        CVarnoluxDoc keyed;
        keyed.locked = 0;
        AdjustmentSensitivity keySensitivity = SensitivityLevel(1);
        for (const Case& c : cases) {
            const CaseNote note(QString("button %1").arg(c.id));
            std::memcpy(keyed.matrix, doc->matrix, sizeof doc->matrix);
            keyed.forward = doc->forward;
            keyed.inverse = doc->inverse;
            keyed.scale = doc->scale;
            keyed.skew = doc->skew;
            doc->Certified = 1;
            doc->MaskIsOld.fill(0);
            const int revision = doc->CadRevision;
            QPushButton* button = dialog->ButtonById(c.id);
            QVERIFY(button != nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            ApplyBitmapKey(keyed, keySensitivity, c.key, c.modifier);
            QCOMPARE(CalibrationOf(*doc), CalibrationOf(keyed));
            QCOMPARE(doc->CadRevision, revision + 1);
            QCOMPARE(doc->Certified, 0);
            QCOMPARE(doc->MaskIsOld[0], 1);
        }
        QVERIFY(CalibrationOf(*doc).matrix != CalibrationOf(CVarnoluxDoc()).matrix);
    }

    void pictureButtonsShowTheirPictures() {
        auto dialog = Show();
        for (int id = 1000; id <= 1007; ++id) {
            const CaseNote note(QString("button %1").arg(id));
            QPushButton* button = dialog->ButtonById(id);
            QVERIFY(button != nullptr);
            QVERIFY(button->text().isEmpty());
            QVERIFY(!button->toolTip().isEmpty());
            QVERIFY(!button->icon().isNull());
            const QImage picture = button->icon().pixmap(32, 32).toImage();
            int drawn = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    drawn += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
            QCOMPARE_GT(drawn, 100); // a picture, not an empty square
        }
        QCOMPARE(dialog->ButtonById(1073)->text(), QStringLiteral("Turn --45 Degrees"));
        QCOMPARE(dialog->ButtonById(1060)->text(), QStringLiteral("Reset/Start Over"));
    }

    // Enter locks the calibration, redraws the CAD views and takes fresh fiducial references: a
    // fiducial whose region arrives gets its result as reference; one whose fetch fails keeps the
    // reference it had.
    void enterFinishesAndEscapeOnlyLocks() {
        auto addFiducial = [&](int left) {
            auto r = std::make_unique<CFeducialInfo>(kSide, kSide, left, 100, left + kSide + 1, 131);
            r->sensor = 1;
            r->referenceResult = 7.0;
            r->setPointCurrent = 0;
            CFeducialInfo* added = r.release();
            doc->FiducialLists[1].Add(added);
            return added;
        };
        CFeducialInfo* fetched = addFiducial(40);
        CFeducialInfo* failed = addFiducial(120);
        sim->Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(ColumnEdge(12)));
        sim->Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Error({"Error", "No region"}));

        auto dialog = Show();
        const int cadRedraws = cadView.invalidated;
        QTest::keyClick(dialog.get(), Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(doc->locked, 1);
        QCOMPARE_GT(cadView.invalidated, cadRedraws);
        QCOMPARE_EQ(fetched->referenceResult, 11.0);
        QCOMPARE(fetched->setPointCurrent, 1);
        QCOMPARE_EQ(failed->result, 0.0);          // its previous, blank image processed again
        QCOMPARE_EQ(failed->referenceResult, 7.0); // a failed fetch is no reference
        QCOMPARE(failed->setPointCurrent, 0);

        const std::size_t requests = sim->Requests().size();
        auto second = Show();
        QCOMPARE(doc->locked, 0);
        QTest::keyClick(second.get(), Qt::Key_Escape);
        QVERIFY(!second->isVisible());
        QCOMPARE(doc->locked, 1);                   // Esc gives the lock back
        QCOMPARE(sim->Requests().size(), requests); // no fiducial fetched

        auto third = Show();
        QCOMPARE(doc->locked, 0);
        third.reset();
        QCOMPARE(doc->locked, 1); // a dialog deleted while up leaves the calibration locked
    }

    void resetAsksAndResetsOnlyWhileUnlocked() {
        doc->scale = 2.5;
        doc->skew = 0.01;
        auto dialog = Show();
        ui->AnswerNext(IDCANCEL);
        QTest::mouseClick(dialog->ButtonById(1060), Qt::LeftButton);
        QCOMPARE_EQ(doc->scale, 2.5);
        QCOMPARE(
            MessageTexts(),
            QStringList{"Are you sure you want to reset the \nCAD to BMP calibration matrix?\n\nNote: This "
                        "may be very handy if you have \ntrouble locating the CAD data in the BMP view!"});
        const int revision = doc->CadRevision;
        ui->AnswerNext(IDOK);
        QTest::mouseClick(dialog->ButtonById(1060), Qt::LeftButton);
        QCOMPARE_EQ(doc->scale, 1.0);
        QCOMPARE_EQ(doc->skew, 0.0);
        QCOMPARE(doc->CadRevision, revision + 1);

        doc->locked = 1;
        doc->scale = 3.0;
        ui->Clear();
        QVERIFY(!ui::bitmap::dialogs::ResetCadAlignment(*doc));
        QCOMPARE_EQ(doc->scale, 3.0);
        QVERIFY(ui->Messages().empty());
    }

    // The command: overlay on, the question on a certified calibration, the certification withdrawn,
    // and after an IGES read the calibration reset.
    void commandOpensTheDialog_data() {
        QTest::addColumn<int>("certified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("igesRead");
        QTest::addColumn<bool>("opens");
        QTest::newRow("certified, cancelled") << 1 << int(IDCANCEL) << 0 << false;
        QTest::newRow("certified, confirmed") << 1 << int(IDOK) << 0 << true;
        QTest::newRow("after an IGES read") << 0 << int(IDOK) << 1 << true;
    }
    void commandOpensTheDialog() {
        QFETCH(int, certified);
        QFETCH(int, answer);
        QFETCH(int, igesRead);
        QFETCH(bool, opens);
        doc->Certified = certified;
        doc->BitmapCadOverlay = 0;
        doc->ResetCalibrationPending = igesRead;
        doc->locked = 1;
        doc->scale = 2.0;
        ui->Clear();
        ui->AnswerNext(answer);
        auto dialog = ui::bitmap::dialogs::OpenCadAlignmentTool(*doc, *host);
        QCOMPARE(dialog != nullptr, opens);
        QCOMPARE(doc->BitmapCadOverlay, 1);
        QCOMPARE(ui->Messages().size(), certified ? std::size_t{1} : std::size_t{0});
        if (!opens) {
            QCOMPARE(doc->Certified, 1);
            QCOMPARE(doc->locked, 1);
            return;
        }
        QVERIFY(dialog->isVisible());
        QCOMPARE(doc->Certified, 0);
        QCOMPARE(doc->locked, 0);
        QCOMPARE_EQ(doc->scale, igesRead ? 1.0 : 2.0);
    }

    void enabledWithBoundaryLinesOrCad() {
        QVERIFY(!ui::bitmap::dialogs::CadAlignmentToolEnabled(*doc));
        const double line[] = {0, 0, 0, 10, 10, 0};
        doc->AddBoundaryPolyline(const_cast<double*>(line), 2);
        QVERIFY(ui::bitmap::dialogs::CadAlignmentToolEnabled(*doc));
    }
};

QTEST_MAIN(CadAlignmentTest)
#include "CadAlignmentTest.moc"
