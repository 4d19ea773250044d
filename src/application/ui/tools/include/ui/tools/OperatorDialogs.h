#pragma once
// The operator dialogs as the document's dialog hooks open them (document::DocumentDialogs). The
// program's adapter forwards to these with its main window as the parent.

#include "document/DocumentDialogs.h"

#include <functional>
#include <memory>

class CVarnoluxDoc;
class QWidget;

namespace ui::tools {

// "Read DAT File": shows choices, and on OK gives back what the operator chose. IDOK or IDCANCEL.
int RunLoadDat(document::LoadDatChoices& choices, QWidget* parent);

// "Calibration Certification Tool". IDOK when acceptPassword took a typed password, else IDCANCEL.
int RunCalibrationCertification(const std::function<bool(const CString&)>& acceptPassword, QWidget* parent);

// "Setup And Test", shown modeless on doc.
std::unique_ptr<document::ModelessDialog> CreateSetupDialog(CVarnoluxDoc& doc, QWidget* parent);

// "DATABASE TOOLS", shown modeless on doc once the document's fiducial records are saved; null,
// with a message, when they could not be.
std::unique_ptr<document::ModelessDialog> CreateDatabaseTools(CVarnoluxDoc& doc, QWidget* parent);

// The report dialog on doc, modal. IDOK or IDCANCEL.
int RunReportTool(CVarnoluxDoc& doc, QWidget* parent);

} // namespace ui::tools
