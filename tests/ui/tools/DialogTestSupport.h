// A dialog test's surroundings: a private start-up folder, profile settings in an INI file there,
// the recording operator services (message boxes answer as scripted), and the document's dialog
// hooks opening the real dialogs. Helpers act on a modal dialog once it is up.
#pragma once

#include "document/OperationLog.h"
#include "document/VarnoluxDoc.h"
#include "ui/tools/OperatorDialogs.h"

#include "afx/IniProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "support/DialogAnswer.h"
#include "support/DocumentSurroundings.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dialog_test {

namespace fs = std::filesystem;

using test_support::ReadText;

// The document's dialog hooks, opening the real dialogs without a parent window.
class RealDialogs : public document::DocumentDialogs {
public:
    int RunLoadDat(document::LoadDatChoices& choices) override {
        return ui::tools::RunLoadDat(choices, nullptr);
    }
    std::unique_ptr<document::ModelessDialog> CreateSetupDialog(CVarnoluxDoc& doc) override {
        return ui::tools::CreateSetupDialog(doc, nullptr);
    }
    bool OpenView(DocumentViewKind) override { return false; }
    int RunCalibrationCertification(const std::function<bool(const CString&)>& acceptPassword) override {
        return ui::tools::RunCalibrationCertification(acceptPassword, nullptr);
    }
    std::unique_ptr<document::ModelessDialog> CreateDatabaseTools(CVarnoluxDoc& doc) override {
        return ui::tools::CreateDatabaseTools(doc, nullptr);
    }
    int RunReportTool(CVarnoluxDoc& doc) override { return ui::tools::RunReportTool(doc, nullptr); }
};

class Environment {
public:
    Environment() {
        profile = std::make_shared<afx::IniProfileSettings>(settingsPath.c_str());
        test_support::EnterDocumentSurroundings(home, profile, ui, std::make_shared<RealDialogs>());
    }
    ~Environment() { test_support::LeaveDocumentSurroundings(); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    std::vector<std::string> MessageTexts() const { return test_support::MessageTexts(*ui); }
    int Int(const char* entry, int fallback = -12345) const {
        return profile->GetProfileInt(afx::kProfileSection, entry, fallback);
    }
    std::string Text(const char* entry) const {
        return profile->GetProfileString(afx::kProfileSection, entry, "<none>").str();
    }
    bool Has(const char* entry) const { return profile->HasEntry(afx::kProfileSection, entry); }

    test_support::TempDir tmp{"dialog-test"};
    const fs::path& home = tmp.Path();
    fs::path settingsPath = home / "settings.ini";
    std::shared_ptr<afx::IniProfileSettings> profile;
    std::shared_ptr<afx::RecordingUiServices> ui = std::make_shared<afx::RecordingUiServices>();
};

template <class W>
W* Child(QObject* parent, const char* name) {
    W* widget = parent->findChild<W*>(QString::fromLatin1(name));
    if (widget == nullptr)
        qFatal("no child %s", name);
    return widget;
}

// Clicks a check box on its indicator (a box wider than its text takes no click at its centre).
inline void ClickBox(QWidget* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Replaces a line edit's text as the operator would: select all and type.
inline void Retype(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

} // namespace dialog_test
