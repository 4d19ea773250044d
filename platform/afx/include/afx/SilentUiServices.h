#pragma once
// Operator services that show nothing and wait for nothing: every message box takes its default
// button, file choices are cancelled, nothing is posted and Sleep returns at once. Programs and tests
// that run without an operator derive from it and answer only what they need to themselves.

#include "afx/UiServices.h"

namespace afx {

class SilentUiServices : public UiServices {
public:
    int MessageBox(const CString&, const CString&, UINT type) override { return DefaultAnswer(type); }
    void SetPaneText(int, const CString&) override {}
    void BeginProgress() override {}
    void SetProgress(int) override {}
    void EndProgress() override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    std::optional<CString> ChooseOpenFile(const FileChoice&) override { return std::nullopt; }
    std::optional<CString> ChooseSaveFile(const FileChoice&) override { return std::nullopt; }
    void PumpPendingEvents() override {}
    void Sleep(unsigned) override {}
    bool PostToMainFrame(UINT, std::uintptr_t, std::intptr_t) override { return false; }
};

} // namespace afx
