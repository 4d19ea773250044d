#pragma once
// The document's dialog and window hooks for the Qt program. Windows open through the main frame;
// each dialog the document runs is one member here. A dialog library wires itself in by giving
// this class its function (see the setters) at start-up; until then the hook answers as a
// cancelled dialog.

#include "document/DocumentDialogs.h"

#include <functional>

namespace ui {

class MainFrame;

class QtDocumentDialogs : public document::DocumentDialogs {
public:
    using LoadDatDialog = std::function<int(document::LoadDatChoices&)>;
    using SetupDialogFactory = std::function<std::unique_ptr<document::ModelessDialog>(CVarnoluxDoc&)>;
    using CertificationDialog = std::function<int(const std::function<bool(const CString&)>&)>;

    explicit QtDocumentDialogs(MainFrame& frame) : frame_(frame) {}

    void SetLoadDatDialog(LoadDatDialog dialog) { loadDat_ = std::move(dialog); }
    void SetSetupDialogFactory(SetupDialogFactory factory) { setup_ = std::move(factory); }
    void SetCertificationDialog(CertificationDialog dialog) { certification_ = std::move(dialog); }

    int RunLoadDat(document::LoadDatChoices& choices) override;
    std::unique_ptr<document::ModelessDialog> CreateSetupDialog(CVarnoluxDoc& doc) override;
    bool OpenView(DocumentViewKind kind) override;
    int RunCalibrationCertification(const std::function<bool(const CString&)>& acceptPassword) override;

private:
    MainFrame& frame_;
    LoadDatDialog loadDat_;
    SetupDialogFactory setup_;
    CertificationDialog certification_;
};

} // namespace ui
