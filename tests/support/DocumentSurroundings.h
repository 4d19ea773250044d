// The program-wide state a document works in, set for one test and put back after it: VARNOLUX_HOME and
// the start-up folder, the profile settings, the operator services and the document's dialog hooks, and
// the log numbering and the waiting vehicles of a fresh run.
#pragma once

#include "document/DocumentDialogs.h"
#include "document/OperationLog.h"
#include "document/VehiclesInFlight.h"
#include "document/WaitingVehicles.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "afx/UiServices.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void EnterDocumentSurroundings(const std::filesystem::path& home,
                                      std::shared_ptr<afx::ProfileSettings> profile,
                                      std::shared_ptr<afx::UiServices> ui,
                                      std::shared_ptr<document::DocumentDialogs> dialogs) {
    setenv("VARNOLUX_HOME", home.c_str(), 1);
    // The second spool goes to the test's own state folder.
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    afx::SetStartupFolder(home.c_str());
    afx::SetProfile(std::move(profile));
    afx::SetUi(std::move(ui));
    document::SetDocumentDialogs(std::move(dialogs));
    NextLogLineNumber = 0;
    LogHeadPending = 1;
    document::ForgetWaitingVehicles();
    document::ForgetServedMarks();
}

inline void LeaveDocumentSurroundings() {
    document::SetDocumentDialogs(nullptr);
    afx::SetUi(nullptr);
    afx::SetProfile(std::make_shared<afx::MemoryProfileSettings>());
}

// The surroundings of one test, entered when made and left when it goes: a private start-up folder, an
// in-memory profile, the recording operator services and the document's own stand-in dialogs.
struct ScopedDocumentSurroundings {
    ScopedDocumentSurroundings() { EnterDocumentSurroundings(tmp.Path(), profile, ui, nullptr); }
    ~ScopedDocumentSurroundings() { LeaveDocumentSurroundings(); }
    ScopedDocumentSurroundings(const ScopedDocumentSurroundings&) = delete;
    ScopedDocumentSurroundings& operator=(const ScopedDocumentSurroundings&) = delete;

    TempDir tmp{"document-test"};
    std::shared_ptr<afx::MemoryProfileSettings> profile = std::make_shared<afx::MemoryProfileSettings>();
    std::shared_ptr<afx::RecordingUiServices> ui = std::make_shared<afx::RecordingUiServices>();
};

// The texts of the message boxes shown so far.
inline std::vector<std::string> MessageTexts(const afx::RecordingUiServices& ui) {
    std::vector<std::string> out;
    for (const auto& m : ui.Messages())
        out.push_back(m.text.str());
    return out;
}

} // namespace test_support
