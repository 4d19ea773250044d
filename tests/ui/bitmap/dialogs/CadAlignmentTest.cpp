// "CAD Alignment": its buttons make the same adjustments as the view's keys, the sensitivity it sends,
// finishing with Enter and leaving with Esc, Reset/Start Over, its pictures, and how the command opens it.
#include "GoogleTestFixture.h"

#include "FiducialRegions.h"

#include "ui/bitmap/dialogs/BitmapDialogs.h"
#include "ui/bitmap/dialogs/CadAlignmentDialog.h"

#include "document/BitmapKeys.h"

#include <QComboBox>
#include <QImage>
#include <QPushButton>

#include <cstring>

namespace bitmap_dialogs_test {
namespace {

using document::KeyModifier;
using ui::bitmap::dialogs::CadAlignmentDialog;

struct Calibration {
    std::array<float, 16> matrix;
    double scale;
    double skew;
    bool operator==(const Calibration&) const = default;
};

Calibration CalibrationOf(const CVarnoluxDoc& d) {
    Calibration c{};
    std::memcpy(c.matrix.data(), d.matrix, sizeof d.matrix);
    c.scale = d.scale;
    c.skew = d.skew;
    return c;
}

class CadAlignmentTest : public BitmapDialogsTest {
protected:
    void SetUp() override {
        BitmapDialogsTest::SetUp();
        doc->ResetCalibration();
    }
    std::unique_ptr<CadAlignmentDialog> Show() {
        auto dialog = std::make_unique<CadAlignmentDialog>(*doc, host);
        dialog->show();
        return dialog;
    }
};

TEST_F(CadAlignmentTest, ShowingUnlocksAndSendsTheSensitivity) {
    ASSERT_EQ(doc->locked, 1);
    ASSERT_EQ(host.sensitivity.stepFactor, 7.0 / 6.0) << "a new view's factor is that of level 01";
    auto dialog = Show();
    EXPECT_EQ(dialog->windowTitle(), "CAD Alignment");
    EXPECT_EQ(dialog->SensitivityBox()->currentText(), "03");
    EXPECT_EQ(doc->locked, 0);
    EXPECT_EQ(host.sensitivity.stepFactor, 1.04);
    EXPECT_EQ(host.sensitivity.stepLabel, CString("03"));

    struct Case {
        Qt::Key key;
        const char* label;
        double factor;
    } cases[] = {
        {Qt::Key_End, "10", 1.00001}, {Qt::Key_Home, "01", 7.0 / 6.0}, {Qt::Key_Down, "02", 13.0 / 12.0}};
    for (const Case& c : cases) {
        QTest::keyClick(dialog->SensitivityBox(), c.key);
        EXPECT_EQ(host.sensitivity.stepLabel, CString(c.label));
        EXPECT_DOUBLE_EQ(host.sensitivity.stepFactor, c.factor);
    }
}

// Each button changes the calibration exactly as its key does in the view (Ctrl or Shift held), at the
// sensitivity chosen, and with the effects of a calibration change.
TEST_F(CadAlignmentTest, ButtonsMakeTheKeysAdjustments) {
    using namespace document;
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
        SCOPED_TRACE(c.id);
        std::memcpy(keyed.matrix, doc->matrix, sizeof doc->matrix);
        keyed.forward = doc->forward;
        keyed.inverse = doc->inverse;
        keyed.scale = doc->scale;
        keyed.skew = doc->skew;
        doc->Certified = 1;
        doc->MaskIsOld.fill(0);
        const int revision = doc->CadRevision;
        QPushButton* button = dialog->ButtonById(c.id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        ApplyBitmapKey(keyed, keySensitivity, c.key, c.modifier);
        EXPECT_EQ(CalibrationOf(*doc), CalibrationOf(keyed));
        EXPECT_EQ(doc->CadRevision, revision + 1);
        EXPECT_EQ(doc->Certified, 0);
        EXPECT_EQ(doc->MaskIsOld[0], 1);
    }
    EXPECT_NE(CalibrationOf(*doc).matrix, CalibrationOf(CVarnoluxDoc()).matrix);
}

TEST_F(CadAlignmentTest, PictureButtonsShowTheirPictures) {
    auto dialog = Show();
    for (int id = 1000; id <= 1007; ++id) {
        SCOPED_TRACE(id);
        QPushButton* button = dialog->ButtonById(id);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_FALSE(button->toolTip().isEmpty());
        ASSERT_FALSE(button->icon().isNull());
        const QImage picture = button->icon().pixmap(32, 32).toImage();
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                drawn += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(drawn, 100) << "a picture, not an empty square";
    }
    EXPECT_EQ(dialog->ButtonById(1073)->text(), "Turn --45 Degrees");
    EXPECT_EQ(dialog->ButtonById(1060)->text(), "Reset/Start Over");
}

// Enter locks the calibration, redraws the CAD views and takes fresh fiducial references: a fiducial
// whose region arrives gets its result as reference; one whose fetch fails keeps the reference it had.
TEST_F(CadAlignmentTest, EnterFinishesAndEscapeOnlyLocks) {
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
    sim.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(ColumnEdge(12)));
    sim.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Error({"Error", "No region"}));

    auto dialog = Show();
    const int cadRedraws = cadView.invalidated;
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(doc->locked, 1);
    EXPECT_GT(cadView.invalidated, cadRedraws);
    EXPECT_EQ(fetched->referenceResult, 11.0);
    EXPECT_EQ(fetched->setPointCurrent, 1);
    EXPECT_EQ(failed->result, 0.0) << "its previous, blank image processed again";
    EXPECT_EQ(failed->referenceResult, 7.0) << "a failed fetch is no reference";
    EXPECT_EQ(failed->setPointCurrent, 0);

    const size_t requests = sim.Requests().size();
    auto second = Show();
    EXPECT_EQ(doc->locked, 0);
    QTest::keyClick(second.get(), Qt::Key_Escape);
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(doc->locked, 1) << "Esc gives the lock back";
    EXPECT_EQ(sim.Requests().size(), requests) << "no fiducial fetched";

    auto third = Show();
    ASSERT_EQ(doc->locked, 0);
    third.reset();
    EXPECT_EQ(doc->locked, 1) << "a dialog deleted while up leaves the calibration locked";
}

TEST_F(CadAlignmentTest, ResetAsksAndResetsOnlyWhileUnlocked) {
    doc->scale = 2.5;
    doc->skew = 0.01;
    auto dialog = Show();
    ui->AnswerNext(IDCANCEL);
    QTest::mouseClick(dialog->ButtonById(1060), Qt::LeftButton);
    EXPECT_EQ(doc->scale, 2.5);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0],
              "Are you sure you want to reset the \nCAD to BMP calibration matrix?\n\nNote: This "
              "may be very handy if you have \ntrouble locating the CAD data in the BMP view!");
    const int revision = doc->CadRevision;
    ui->AnswerNext(IDOK);
    QTest::mouseClick(dialog->ButtonById(1060), Qt::LeftButton);
    EXPECT_EQ(doc->scale, 1.0);
    EXPECT_EQ(doc->skew, 0.0);
    EXPECT_EQ(doc->CadRevision, revision + 1);

    doc->locked = 1;
    doc->scale = 3.0;
    ui->Clear();
    EXPECT_FALSE(ui::bitmap::dialogs::ResetCadAlignment(*doc));
    EXPECT_EQ(doc->scale, 3.0);
    EXPECT_TRUE(ui->Messages().empty());
}

// The command: overlay on, the question on a certified calibration, the certification withdrawn, and
// after an IGES read the calibration reset.
TEST_F(CadAlignmentTest, CommandOpensTheDialog) {
    struct Case {
        int certified;
        int answer;
        int igesRead;
        bool opens;
    } cases[] = {{1, IDCANCEL, 0, false}, {1, IDOK, 0, true}, {0, IDOK, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.certified << c.answer << c.igesRead);
        doc->Certified = c.certified;
        doc->BitmapCadOverlay = 0;
        doc->ResetCalibrationPending = c.igesRead;
        doc->locked = 1;
        doc->scale = 2.0;
        ui->Clear();
        ui->AnswerNext(c.answer);
        auto dialog = ui::bitmap::dialogs::OpenCadAlignmentTool(*doc, host);
        EXPECT_EQ(dialog != nullptr, c.opens);
        EXPECT_EQ(doc->BitmapCadOverlay, 1);
        EXPECT_EQ(ui->Messages().size(), c.certified ? 1u : 0u);
        if (!c.opens) {
            EXPECT_EQ(doc->Certified, 1);
            EXPECT_EQ(doc->locked, 1);
            continue;
        }
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(doc->Certified, 0);
        EXPECT_EQ(doc->locked, 0);
        EXPECT_EQ(doc->scale, c.igesRead ? 1.0 : 2.0);
    }
}

TEST_F(CadAlignmentTest, EnabledWithBoundaryLinesOrCad) {
    EXPECT_FALSE(ui::bitmap::dialogs::CadAlignmentToolEnabled(*doc));
    const double line[] = {0, 0, 0, 10, 10, 0};
    doc->AddBoundaryPolyline(const_cast<double*>(line), 2);
    EXPECT_TRUE(ui::bitmap::dialogs::CadAlignmentToolEnabled(*doc));
}

} // namespace
} // namespace bitmap_dialogs_test
