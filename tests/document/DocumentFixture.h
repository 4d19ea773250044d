// A document test's surroundings: a private start-up folder, an in-memory profile, a recording
// operator interface, scripted dialogs and the program-wide log state of a fresh run.
#pragma once

#include "document/OperationLog.h"
#include "document/VarnoluxDoc.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "support/DocumentSurroundings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace document_test {

namespace fs = std::filesystem;

using test_support::ReadText;

// The document's log lines from the first on, without their line numbers.
inline std::vector<std::string> LogLines(const CVarnoluxDoc& doc, int first = 0) {
    static const std::regex number(R"(^\d+\) )");
    std::vector<std::string> out;
    for (int i = first; i < doc.LogRing.writeIndex; ++i)
        out.push_back(std::regex_replace(doc.LogRing.lines[static_cast<size_t>(i)].str(), number, ""));
    return out;
}

// Dialogs that answer as the test says and record what the document asked.
class ScriptedDialogs : public document::DocumentDialogs {
public:
    struct SetupDialog : document::ModelessDialog {
        explicit SetupDialog(int* alive) : alive_(alive) { ++*alive_; }
        ~SetupDialog() override { --*alive_; }
        int* alive_;
    };

    std::function<int(document::LoadDatChoices&)> loadDat = [](document::LoadDatChoices&) {
        return IDCANCEL;
    };
    std::vector<DocumentViewKind> opened;
    int setupDialogsAlive = 0;
    int setupDialogsMade = 0;

    int RunLoadDat(document::LoadDatChoices& choices) override { return loadDat(choices); }
    std::unique_ptr<document::ModelessDialog> CreateSetupDialog(CVarnoluxDoc&) override {
        ++setupDialogsMade;
        return std::make_unique<SetupDialog>(&setupDialogsAlive);
    }
    bool OpenView(DocumentViewKind kind) override {
        opened.push_back(kind);
        return true;
    }

    // The certification dialog: the passwords are typed in turn; when they run out it is cancelled.
    std::vector<std::string> certificationPasswords;
    int certificationDialogsRun = 0;
    int passwordsRejected = 0;
    int RunCalibrationCertification(const std::function<bool(const CString&)>& acceptPassword) override {
        ++certificationDialogsRun;
        for (const std::string& typed : certificationPasswords) {
            if (acceptPassword(typed.c_str()))
                return IDOK;
            ++passwordsRejected;
        }
        return IDCANCEL;
    }
};

// A view that counts what the document tells it.
class CountingView : public DocumentView {
public:
    explicit CountingView(DocumentViewKind kind) : kind_(kind) {}
    DocumentViewKind Kind() const override { return kind_; }
    void Invalidate() override { ++invalidated; }
    void ReloadPage() override { ++reloaded; }
    void AddSpin(double degrees) override { spin += degrees; }
    void SpinChanged(bool on) override { spinning = on; }
    void ViewFull() override { ++fitted; }

    int invalidated = 0;
    int reloaded = 0;
    double spin = 0.0;
    bool spinning = false;
    int fitted = 0;

private:
    DocumentViewKind kind_;
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        profile = std::make_shared<afx::MemoryProfileSettings>();
        test_support::EnterDocumentSurroundings(home, profile, ui, dialogs);
    }
    void TearDown() override { test_support::LeaveDocumentSurroundings(); }

    fs::path LogFolder() const { return home / "VarnoluxLogs"; }
    std::string LogFile(int n) const {
        return ReadText(LogFolder() / ("VarnoluxLog" + std::to_string(n) + ".htm"));
    }
    std::string LogPage(int n) const {
        return ReadText(LogFolder() / ("RepairLogView" + std::to_string(n) + ".htm"));
    }
    std::vector<std::string> MessageTexts() const { return test_support::MessageTexts(*ui); }

    test_support::TempDir tmp{"document-test"};
    const fs::path& home = tmp.Path();
    std::shared_ptr<afx::MemoryProfileSettings> profile;
    std::shared_ptr<afx::RecordingUiServices> ui = std::make_shared<afx::RecordingUiServices>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
};

} // namespace document_test
