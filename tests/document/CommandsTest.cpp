// View registration and the commands that open views, the setup dialog, spinning, kit progress.
#include "DocumentFixture.h"

namespace document_test {
namespace {

TEST_F(DocumentTest, ToolbarViewCommandsAreEnabledOnlyWithoutSuchAView) {
    CVarnoluxDoc doc;
    EXPECT_TRUE(doc.OnUpdateOpenCadWindow());
    CountingView cad(DocumentViewKind::Cad);
    doc.AddView(&cad);
    doc.AddView(&cad);
    EXPECT_FALSE(doc.OnUpdateOpenCadWindow());
    EXPECT_TRUE(doc.OnUpdateOpenBitmapWindow());
    EXPECT_TRUE(doc.OnUpdateOpenMaskView());
    EXPECT_TRUE(doc.OnUpdateOpenLogView());
    doc.RemoveView(&cad);
    EXPECT_TRUE(doc.OnUpdateOpenCadWindow());

    doc.OnOpenCadWindow();
    doc.OnOpenBitmapWindow();
    doc.OnNewBitmapWindow();
    doc.OnOpenMaskView();
    doc.OnOpenLogView();
    doc.OnNewVrmlView();
    const std::vector<DocumentViewKind> expected{DocumentViewKind::Cad,    DocumentViewKind::Bitmap,
                                                 DocumentViewKind::Bitmap, DocumentViewKind::Mask,
                                                 DocumentViewKind::Log,    DocumentViewKind::Vrml};
    EXPECT_EQ(dialogs->opened, expected);
    doc.OnOpenDatabaseView();
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(ui->Messages()[0].text, CString("Sorry.  The database view is not available."));
}

// A view that leaves its document while it is being told to repaint.
class LeavingView : public CountingView {
public:
    LeavingView(CVarnoluxDoc& doc, DocumentView* other)
        : CountingView(DocumentViewKind::Mask), doc_(doc), other_(other) {}
    void Invalidate() override {
        CountingView::Invalidate();
        doc_.RemoveView(this);
        doc_.RemoveView(other_);
    }

private:
    CVarnoluxDoc& doc_;
    DocumentView* other_;
};

TEST_F(DocumentTest, ViewsThatLeaveDuringAnInvalidationAreNotCalledAgain) {
    CVarnoluxDoc doc;
    CountingView second(DocumentViewKind::Mask);
    LeavingView first(doc, &second);
    doc.AddView(&first);
    doc.AddView(&second);
    doc.InvalidateMaskViews();
    EXPECT_EQ(first.invalidated, 1);
    EXPECT_EQ(second.invalidated, 0);
    EXPECT_FALSE(doc.HasView(DocumentViewKind::Mask));
}

TEST_F(DocumentTest, SetupDialogOnceAtATimeAndNeverWhileConnected) {
    {
        CVarnoluxDoc doc;
        doc.OnSetupAndTest();
        EXPECT_EQ(doc.SetupDialogOpen, 1);
        EXPECT_EQ(dialogs->setupDialogsAlive, 1);
        doc.OnSetupAndTest();
        EXPECT_EQ(dialogs->setupDialogsMade, 1);
        ASSERT_EQ(ui->Messages().size(), 1u);
        EXPECT_EQ(ui->Messages()[0].text, CString("The setup and test dialog is already up."));
        EXPECT_EQ(ui->Messages()[0].type & MB_ICONMASK, MB_ICONERROR);

        doc.SetupDialogOpen = 0; // the dialog was cancelled
        doc.OnSetupAndTest();
        EXPECT_EQ(dialogs->setupDialogsMade, 2);
        EXPECT_EQ(dialogs->setupDialogsAlive, 1) << "the old dialog object is deleted";
    }
    EXPECT_EQ(dialogs->setupDialogsAlive, 0) << "the document deletes its dialog";
}

TEST_F(DocumentTest, SpinTurnsCadViewsBetweenTwoToggles) {
    CVarnoluxDoc doc;
    CountingView cad(DocumentViewKind::Cad), bitmap(DocumentViewKind::Bitmap);
    doc.AddView(&cad);
    doc.AddView(&bitmap);
    doc.SpinPass();
    EXPECT_EQ(cad.spin, 0.0);
    doc.ToggleSpin();
    EXPECT_TRUE(cad.spinning);
    for (int i = 0; i < 4; ++i)
        doc.SpinPass();
    EXPECT_EQ(cad.spin, 12.0);
    EXPECT_EQ(cad.invalidated, 4);
    EXPECT_EQ(bitmap.invalidated, 0);
    doc.ToggleSpin();
    EXPECT_FALSE(cad.spinning);
    doc.SpinPass();
    EXPECT_EQ(cad.spin, 12.0);

    doc.ZoomCadViewsToFit();
    EXPECT_EQ(cad.fitted, 1);
}

TEST_F(DocumentTest, KitProgressRunsFrom0To100AndAround) {
    KitProgressStep = 0;
    KitProgressShown = 0;
    KitDebugPrintCallback(nullptr, nullptr);
    EXPECT_TRUE(ui->ProgressPositions().empty());
    KitProgressShown = 1;
    for (int i = 0; i < 3; ++i)
        KitDebugPrintCallback(nullptr, nullptr);
    EXPECT_EQ(ui->ProgressPositions(), (std::vector<int>{0, 1, 2}));
    KitProgressStep = 100;
    KitDebugPrintCallback(nullptr, nullptr);
    KitDebugPrintCallback(nullptr, nullptr);
    EXPECT_EQ(ui->ProgressPositions().back(), 0);
    EXPECT_EQ(ui->ProgressPositions()[3], 100);
    KitProgressShown = 0;
}

} // namespace
} // namespace document_test
