#include "afx/UiServices.h"
#include "afx/RecordingUiServices.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

namespace {

class UiServicesTest : public ::testing::Test {
protected:
    void SetUp() override { afx::SetUi(ui); }
    void TearDown() override { afx::SetUi(nullptr); }
    std::shared_ptr<afx::RecordingUiServices> ui = std::make_shared<afx::RecordingUiServices>();
};

} // namespace

TEST_F(UiServicesTest, AfxMessageBoxGivesPlainOkBoxesTheExclamationIcon) {
    struct Case {
        UINT type;
        UINT shown;
    };
    const Case cases[] = {
        {MB_OK, MB_OK | MB_ICONEXCLAMATION},
        {MB_OK | MB_ICONERROR, MB_OK | MB_ICONERROR},
        {MB_OK | MB_USERICON, MB_OK | MB_USERICON},
        {MB_YESNO, MB_YESNO},
        {MB_OKCANCEL, MB_OKCANCEL},
    };
    for (const Case& c : cases)
        AfxMessageBox("text", c.type);
    const auto messages = ui->Messages();
    ASSERT_EQ(messages.size(), std::size(cases));
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].type, cases[i].shown) << i;
        EXPECT_EQ(messages[i].caption, "Varnolux");
    }
}

TEST_F(UiServicesTest, ScriptedAnswersComeFirstThenTheDefaultButton) {
    ui->AnswerNext(IDNO);
    ui->AnswerNext(IDCANCEL);
    EXPECT_EQ(AfxMessageBox("Attempt a read anyway?", MB_YESNO | MB_ICONERROR), IDNO);
    EXPECT_EQ(AfxMessageBox("Sure?", MB_YESNOCANCEL), IDCANCEL);
    struct Case {
        UINT type;
        int answer;
    };
    const Case defaults[] = {
        {MB_OK, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK}, // no third button: the first is taken
    };
    for (const Case& c : defaults)
        EXPECT_EQ(afx::Ui().MessageBox("q", "c", c.type), c.answer) << c.type;
    EXPECT_EQ(ui->Log().at(0), "MessageBox 0x14 Attempt a read anyway? -> 7");
}

// Inside a notice scope, and only there, a box with only an OK button is a notice: it is answered OK at
// once and takes no scripted answer, which stays for the question after it. Scopes nest, and a scope of
// another thread changes nothing here.
TEST_F(UiServicesTest, OkBoxesInANoticeScopeAreNoticesAndQuestionsStayBoxes) {
    ui->AnswerNext(IDNO);
    {
        const afx::NoticeBoxes step;
        {
            const afx::NoticeBoxes store;
            EXPECT_EQ(AfxMessageBox("Error getting status!", MB_OK | MB_ICONEXCLAMATION), IDOK);
        }
        EXPECT_EQ(AfxMessageBox("Connection to QVT failed", MB_ICONERROR), IDOK);
        EXPECT_EQ(AfxMessageBox("Close anyway?", MB_YESNO | MB_ICONQUESTION), IDNO);
    }
    std::promise<void> entered, asked;
    std::thread other([&] {
        const afx::NoticeBoxes elsewhere;
        entered.set_value();
        asked.get_future().wait();
    });
    entered.get_future().wait();
    AfxMessageBox("Error getting image");
    asked.set_value();
    other.join();
    EXPECT_FALSE(afx::NoticeBoxes::Active());
    EXPECT_EQ(ui->Log(), (std::vector<CString>{"Notice 0x30 Error getting status!",
                                               "Notice 0x10 Connection to QVT failed",
                                               "MessageBox 0x24 Close anyway? -> 7",
                                               "MessageBox 0x30 Error getting image -> 1"}));
    const auto messages = ui->Messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_TRUE(messages[0].notice && messages[1].notice);
    EXPECT_FALSE(messages[2].notice || messages[3].notice);
}

TEST_F(UiServicesTest, ScopedCursorAndProgressCloseOnExceptions) {
    try {
        CWaitCursor wait;
        afx::ProgressWindow progress;
        progress.SetPos(33);
        afx::Ui().SetPaneText(0, "Reading Sensor 1:   33% complete");
        EXPECT_EQ(ui->WaitCursorDepth(), 1);
        EXPECT_TRUE(ui->ProgressOpen());
        throw std::runtime_error("read failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ui->WaitCursorDepth(), 0);
    EXPECT_FALSE(ui->ProgressOpen());
    EXPECT_EQ(ui->ProgressPositions(), std::vector<int>{33});
    EXPECT_EQ(ui->PaneText(0), "Reading Sensor 1:   33% complete");
    EXPECT_EQ(ui->Log(), (std::vector<CString>{"WaitCursor +", "BeginProgress", "Progress 33",
                                               "PaneText 0 Reading Sensor 1:   33% complete", "EndProgress",
                                               "WaitCursor -"}));
}

TEST_F(UiServicesTest, PumpAndSleepRunHooksThatMayCallBackIn) {
    int nested = 0;
    ui->OnPump([&] {
        ++nested;
        afx::Ui().SetPaneText(0, "inside the pump");
        ui->OnPump({}); // once only
    });
    unsigned slept = 0;
    ui->OnSleep([&](unsigned ms) { slept += ms; });
    afx::Ui().PumpPendingEvents();
    afx::Ui().PumpPendingEvents();
    afx::Ui().Sleep(100);
    afx::Ui().Sleep(50);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(ui->PumpCount(), 2);
    EXPECT_EQ(ui->SleptMilliseconds(), 150u);
    EXPECT_EQ(slept, 150u);
    EXPECT_EQ(ui->PaneText(0), "inside the pump");
}

TEST_F(UiServicesTest, FileChoicesTakeScriptedPathsThenCancel) {
    ui->ChooseFileNext(CString("/plant/run.dat"));
    const afx::FileChoice choice{"Open DAT file", "DAT File (*.dat)", ".dat", "/plant", ""};
    EXPECT_EQ(afx::Ui().ChooseOpenFile(choice), CString("/plant/run.dat"));
    EXPECT_EQ(afx::Ui().ChooseSaveFile(choice), std::nullopt);
    ASSERT_EQ(ui->FileChoices().size(), 2u);
    EXPECT_EQ(ui->FileChoices()[0].filter, "DAT File (*.dat)");
    EXPECT_EQ(ui->Log().back(), "ChooseSaveFile Open DAT file -> (cancel)");
}

TEST_F(UiServicesTest, PostsFromOtherThreadsAreAllRecorded) {
    constexpr UINT kScanComplete = WM_USER + 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                afx::Ui().PostToMainFrame(kScanComplete, static_cast<std::uintptr_t>(t), i);
        });
    EXPECT_TRUE(ui->WaitForPosted(200, 10000));
    for (auto& thread : threads)
        thread.join();
    const auto posted = ui->PostedMessages();
    ASSERT_EQ(posted.size(), 200u);
    int perThread[4] = {};
    for (const auto& p : posted) {
        EXPECT_EQ(p.message, 0x40Au);
        ++perThread[p.wParam];
    }
    for (int count : perThread)
        EXPECT_EQ(count, 50);
    EXPECT_FALSE(ui->WaitForPosted(201, 10));
}

TEST(HeadlessUi, AnswersWithTheDefaultButtonAndTakesNoPosts) {
    afx::SetUi(nullptr);
    EXPECT_EQ(AfxMessageBox("no operator here", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_FALSE(afx::Ui().PostToMainFrame(WM_USER + 11, 0, 0));
    EXPECT_EQ(afx::Ui().ChooseOpenFile({}), std::nullopt);
}
