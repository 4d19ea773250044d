// File New, Open, Save, Save As and Close through the document manager.

#include "document/DocumentManager.h"
#include "PsrTestSupport.h"

namespace document_test {
namespace {

using document::DocumentManager;

class DocumentManagerTest : public DocumentTest {
protected:
    std::string Path(const std::string& name) const { return (home / name).string(); }
    // A saved file with distinct content, written through a document that is closed again.
    void MakeFile(const std::string& name, int edgeTolerance) {
        CVarnoluxDoc doc;
        doc.EdgeTolerance = edgeTolerance;
        document::WriteDocumentFile(doc, Path(name).c_str());
    }
    std::vector<std::string> Recent(DocumentManager& m) const {
        std::vector<std::string> out;
        for (const CString& p : m.RecentFiles().Paths())
            out.push_back(p.str());
        return out;
    }
};

TEST_F(DocumentManagerTest, NewDocumentsAreUnmodifiedAndUntitled) {
    DocumentManager m;
    CVarnoluxDoc* first = m.FileNew();
    CVarnoluxDoc* second = m.FileNew();
    EXPECT_FALSE(DocumentManager::CanSave(*first));
    EXPECT_EQ(m.TitleOf(*first), "Repair1");
    EXPECT_EQ(m.TitleOf(*second), "Repair2");
    EXPECT_TRUE(m.PathOf(*first).IsEmpty());
    first->SetModifiedFlag();
    EXPECT_TRUE(DocumentManager::CanSave(*first));
}

TEST_F(DocumentManagerTest, SaveOfANewDocumentAsksForAPathAndAddsTheExtension) {
    DocumentManager m;
    CVarnoluxDoc* doc = m.FileNew();
    doc->EdgeTolerance = 77;
    doc->SetModifiedFlag();
    ui->ChooseFileNext(CString(Path("line3").c_str()));
    ASSERT_TRUE(m.FileSave(*doc));

    ASSERT_EQ(ui->FileChoices().size(), 1u);
    EXPECT_EQ(ui->FileChoices()[0].filter, "Repair Files (*.psr)");
    EXPECT_EQ(ui->FileChoices()[0].initialName, "Repair1.psr");
    EXPECT_EQ(m.PathOf(*doc).str(), Path("line3.psr"));
    EXPECT_EQ(m.TitleOf(*doc), "line3.psr");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Recent(m), std::vector<std::string>{Path("line3.psr")});

    // The next Save writes to the same path without asking.
    doc->EdgeTolerance = 78;
    doc->SetModifiedFlag();
    ASSERT_TRUE(m.FileSave(*doc));
    EXPECT_EQ(ui->FileChoices().size(), 1u);
    CVarnoluxDoc check;
    document::ReadDocumentFile(check, Path("line3.psr").c_str());
    EXPECT_EQ(check.EdgeTolerance, 78);
}

TEST_F(DocumentManagerTest, OpenKeepsThePathAndSaveAsMovesIt) {
    MakeFile("a.psr", 61);
    DocumentManager m;
    ui->ChooseFileNext(CString(Path("a.psr").c_str()));
    CVarnoluxDoc* doc = m.FileOpen();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(ui->FileChoices().at(0).title, "Open Varnolux file");
    EXPECT_EQ(ui->FileChoices().at(0).filter, "Varnolux File (*.psr)");
    EXPECT_EQ(doc->EdgeTolerance, 61);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->OpenedFilePath.str(), Path("a.psr"));

    // Opening the same file again gives the open document.
    EXPECT_EQ(m.OpenDocumentFile(Path("a.psr").c_str()), doc);
    EXPECT_EQ(m.Documents().size(), 1u);

    ui->ChooseFileNext(CString(Path("b.psr").c_str()));
    ASSERT_TRUE(m.FileSaveAs(*doc));
    EXPECT_EQ(m.PathOf(*doc).str(), Path("b.psr"));
    // Views that name files after the document (the VRML view's model) follow the new name.
    EXPECT_EQ(doc->OpenedFilePath.str(), Path("b.psr"));
    // Opened and saved at once: the same bytes.
    EXPECT_EQ(ReadBytes(home / "b.psr"), ReadBytes(home / "a.psr"));
}

TEST_F(DocumentManagerTest, AnEmptyFileOpensAsANewDocument) {
    WriteBytes(home / "empty.psr", {});
    DocumentManager m;
    CVarnoluxDoc* doc = m.OpenDocumentFile(Path("empty.psr").c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->StyleCount, 1);
    EXPECT_NE(doc->ToolMask[0], nullptr);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(ui->Messages().empty());
}

TEST_F(DocumentManagerTest, ADamagedFileIsRefusedAndTheOpenDocumentIsUntouched) {
    MakeFile("good.psr", 55);
    Bytes damaged = ReadBytes(home / "good.psr");
    Put<int32_t>(damaged, 0, 12);
    WriteBytes(home / "bad.psr", damaged);

    DocumentManager m;
    CVarnoluxDoc* open = m.OpenDocumentFile(Path("good.psr").c_str());
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(m.OpenDocumentFile(Path("bad.psr").c_str()), nullptr);
    EXPECT_EQ(m.OpenDocumentFile(Path("missing.psr").c_str()), nullptr);

    EXPECT_EQ(m.Documents(), std::vector<CVarnoluxDoc*>{open});
    EXPECT_EQ(open->EdgeTolerance, 55);
    EXPECT_FALSE(open->IsModified());
    EXPECT_EQ(Recent(m), std::vector<std::string>{Path("good.psr")});
    const std::vector<std::string> texts = MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("bad.psr"), std::string::npos);
    EXPECT_NE(texts[0].find("body-style count"), std::string::npos);
    EXPECT_NE(texts[1].find("missing.psr"), std::string::npos);
}

TEST_F(DocumentManagerTest, AnotherVersionIsReadOnlyWhenTheOperatorAgrees) {
    MakeFile("old.psr", 66);
    Bytes f = ReadBytes(home / "old.psr");
    Put<int32_t>(f, 16, 1); // version 8.1
    WriteBytes(home / "old.psr", f);
    const std::string question =
        "Unable to read file with version 8.1.  The current version of Varnolux is 8.2\n"
        "Would you like to attempt a read anyway (at your own risk!)?";

    DocumentManager m;
    ui->AnswerNext(IDNO);
    EXPECT_EQ(m.OpenDocumentFile(Path("old.psr").c_str()), nullptr);
    EXPECT_TRUE(m.Documents().empty());
    EXPECT_TRUE(Recent(m).empty());
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(ui->Messages()[0].text.str(), question);
    EXPECT_EQ(ui->Messages()[0].type, MB_YESNO | MB_ICONERROR);

    ui->AnswerNext(IDYES);
    CVarnoluxDoc* doc = m.OpenDocumentFile(Path("old.psr").c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->EdgeTolerance, 66);
    EXPECT_EQ(ui->Messages().size(), 2u);
}

// Answers the version question only after trying to save another document, as an event handled
// while the question is up would.
class NestingUi : public afx::RecordingUiServices {
public:
    std::function<void()> whileAsking;
    int MessageBox(const CString& text, const CString& caption, UINT type) override {
        if (whileAsking && text.Find("Unable to read file with version") == 0) {
            auto hook = std::move(whileAsking);
            whileAsking = nullptr;
            hook();
        }
        return RecordingUiServices::MessageBox(text, caption, type);
    }
};

TEST_F(DocumentManagerTest, ASaveDuringAReadFailsAndWritesNothing) {
    auto nesting = std::make_shared<NestingUi>();
    afx::SetUi(nesting);
    MakeFile("old.psr", 66);
    Bytes f = ReadBytes(home / "old.psr");
    Put<int32_t>(f, 12, 7);
    WriteBytes(home / "old.psr", f);

    DocumentManager m;
    CVarnoluxDoc* other = m.FileNew();
    other->SetModifiedFlag();
    bool nestedSaved = true;
    nesting->whileAsking = [&] { nestedSaved = m.SaveDocument(*other, Path("nested.psr").c_str()); };
    nesting->AnswerNext(IDYES);
    EXPECT_NE(m.OpenDocumentFile(Path("old.psr").c_str()), nullptr);

    EXPECT_FALSE(nestedSaved);
    EXPECT_FALSE(fs::exists(home / "nested.psr"));
    EXPECT_TRUE(other->IsModified());
    bool told = false;
    for (const auto& message : nesting->Messages())
        told = told || message.text.Find("Another document is being read or saved") >= 0;
    EXPECT_TRUE(told);
    // Once the read is over, saving works again.
    EXPECT_TRUE(m.SaveDocument(*other, Path("nested.psr").c_str()));
    afx::SetUi(ui);
}

TEST_F(DocumentManagerTest, AFailedSaveLeavesTheEarlierFileAsItWas) {
    MakeFile("keep.psr", 44);
    const Bytes before = ReadBytes(home / "keep.psr");
    DocumentManager m;
    CVarnoluxDoc* doc = m.OpenDocumentFile(Path("keep.psr").c_str());
    ASSERT_NE(doc, nullptr);
    doc->EdgeTolerance = 45;
    doc->SetModifiedFlag();
    doc->SensorBitmaps[2]->Empty(); // a bitmap without pixels cannot be written: the save fails midway

    EXPECT_FALSE(m.FileSave(*doc));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(ReadBytes(home / "keep.psr"), before);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(home))
        if (entry.path().filename().string().find(".psr") != std::string::npos)
            files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"keep.psr"});
    ASSERT_FALSE(ui->Messages().empty());
    EXPECT_NE(ui->Messages().back().text.Find("Unable to save"), -1);
}

TEST_F(DocumentManagerTest, CloseAsksAboutModifiedDocuments) {
    struct Case {
        int answer;
        bool closed;
        bool saved;
    };
    for (const Case c : {Case{IDYES, true, true}, Case{IDNO, true, false}, Case{IDCANCEL, false, false}}) {
        SCOPED_TRACE(c.answer);
        MakeFile("close.psr", 30);
        ui->Clear();
        DocumentManager m;
        CVarnoluxDoc* doc = m.OpenDocumentFile(Path("close.psr").c_str());
        ASSERT_NE(doc, nullptr);
        doc->EdgeTolerance = 31;
        doc->SetModifiedFlag();
        ui->AnswerNext(c.answer);
        EXPECT_EQ(m.CloseDocument(*doc), c.closed);
        ASSERT_EQ(ui->Messages().size(), 1u);
        EXPECT_EQ(ui->Messages()[0].text, "Save changes to close.psr?");
        EXPECT_EQ(ui->Messages()[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
        EXPECT_EQ(m.Documents().size(), c.closed ? 0u : 1u);
        CVarnoluxDoc check;
        document::ReadDocumentFile(check, Path("close.psr").c_str());
        EXPECT_EQ(check.EdgeTolerance, c.saved ? 31 : 30);
    }
    // An unmodified document closes without a question.
    ui->Clear();
    DocumentManager m;
    m.FileNew();
    EXPECT_TRUE(m.CloseAll());
    EXPECT_TRUE(ui->Messages().empty());
}

// Closing all asks about every modified document before any closes; a Cancel keeps all of them.
TEST_F(DocumentManagerTest, CloseAllAsksAboutEveryModifiedDocumentBeforeClosingAny) {
    struct Case {
        std::vector<int> answers; // for first.psr, then second.psr
        std::size_t questions;
        bool closed;
        int firstSaved; // EdgeTolerance in first.psr afterwards
    };
    for (const Case& c : {Case{{IDNO, IDCANCEL}, 2, false, 30}, Case{{IDCANCEL}, 1, false, 30},
                          Case{{IDYES, IDCANCEL}, 2, false, 31}, Case{{IDYES, IDNO}, 2, true, 31}}) {
        SCOPED_TRACE(c.answers.back());
        MakeFile("first.psr", 30);
        MakeFile("second.psr", 40);
        ui->Clear();
        DocumentManager m;
        CVarnoluxDoc* first = m.OpenDocumentFile(Path("first.psr").c_str());
        m.FileNew(); // not modified: no question
        CVarnoluxDoc* second = m.OpenDocumentFile(Path("second.psr").c_str());
        ASSERT_TRUE(first && second);
        first->EdgeTolerance = 31;
        second->EdgeTolerance = 41;
        first->SetModifiedFlag();
        second->SetModifiedFlag();
        for (int answer : c.answers)
            ui->AnswerNext(answer);
        EXPECT_EQ(m.CloseAll(), c.closed);
        std::vector<std::string> asked;
        for (const auto& message : ui->Messages())
            asked.push_back(message.text.str());
        const std::vector<std::string> questions{"Save changes to first.psr?", "Save changes to second.psr?"};
        EXPECT_EQ(asked, std::vector<std::string>(questions.begin(), questions.begin() + c.questions));
        EXPECT_EQ(m.Documents().size(), c.closed ? 0u : 3u);
        CVarnoluxDoc check;
        document::ReadDocumentFile(check, Path("first.psr").c_str());
        EXPECT_EQ(check.EdgeTolerance, c.firstSaved);
    }
}

TEST_F(DocumentManagerTest, RecentFilesKeepTheSixNewestInTheProfile) {
    for (int i = 1; i <= 7; ++i)
        MakeFile("f" + std::to_string(i) + ".psr", i);
    {
        DocumentManager m;
        for (int i = 1; i <= 7; ++i)
            ASSERT_NE(m.OpenDocumentFile(Path("f" + std::to_string(i) + ".psr").c_str()), nullptr);
        CVarnoluxDoc* second = m.Documents()[1];
        ASSERT_TRUE(m.CloseDocument(*second));
        ASSERT_NE(m.OpenDocumentFile(Path("f2.psr").c_str()), nullptr);
    }
    EXPECT_EQ(profile->GetProfileString("Recent File List", "File1", "").str(), Path("f2.psr"));
    DocumentManager later;
    EXPECT_EQ(Recent(later), (std::vector<std::string>{Path("f2.psr"), Path("f7.psr"), Path("f6.psr"),
                                                       Path("f5.psr"), Path("f4.psr"), Path("f3.psr")}));
}

} // namespace
} // namespace document_test
