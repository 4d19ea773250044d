#pragma once
// The document's dialog and window hooks for the Qt program: windows open through the main frame, and
// the operator dialogs open over the main window.

#include "document/DocumentDialogs.h"

namespace ui::app {

class MainFrame;

class QtDocumentDialogs : public document::DocumentDialogs {
public:
    explicit QtDocumentDialogs(MainFrame& frame) : frame_(frame) {}

    int RunLoadDat(document::LoadDatChoices& choices) override;
    std::unique_ptr<document::ModelessDialog> CreateSetupDialog(CVarnoluxDoc& doc) override;
    bool OpenView(DocumentViewKind kind) override;
    int RunCalibrationCertification(const std::function<bool(const CString&)>& acceptPassword) override;
    std::unique_ptr<document::ModelessDialog> CreateDatabaseTools(CVarnoluxDoc& doc) override;
    int RunReportTool(CVarnoluxDoc& doc) override;

private:
    MainFrame& frame_;
};

} // namespace ui::app
