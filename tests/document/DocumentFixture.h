// A document test's surroundings: a private start-up folder, an in-memory profile, a recording
// operator interface, scripted dialogs and the program-wide log state of a fresh run.
#pragma once

#include "document/OperationLog.h"
#include "document/VarnoluxDoc.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "support/CountingView.h"
#include "support/DocumentSurroundings.h"
#include "support/LogLines.h"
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

using test_support::CountingView;
using test_support::LogLines;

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
    // The vehicle database the settings name: a file in a folder of its own under the home folder.
    std::string UseLineDatabase() {
        const fs::path database = home / "line" / "vehicles.sqlite";
        fs::create_directories(database.parent_path());
        profile->WriteProfileString(afx::kProfileSection, "VEHICLE_DATABASE", database.c_str());
        return database.string();
    }

    test_support::TempDir tmp{"document-test"};
    const fs::path& home = tmp.Path();
    std::shared_ptr<afx::MemoryProfileSettings> profile;
    std::shared_ptr<afx::RecordingUiServices> ui = std::make_shared<afx::RecordingUiServices>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
};

} // namespace document_test
