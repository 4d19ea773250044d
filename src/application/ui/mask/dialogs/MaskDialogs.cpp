#include "ui/mask/dialogs/MaskDialogs.h"

#include "ui/mask/dialogs/EdgePropertiesDialog.h"
#include "ui/mask/dialogs/MaskPropertiesDialog.h"
#include "ui/mask/dialogs/PropertyOverridesDialog.h"

#include "document/ProgramSettings.h"
#include "document/VarnoluxDoc.h"

namespace ui::mask::dialogs {

bool RunMaskProperties(CVarnoluxDoc& doc, QWidget* parent) {
    MaskPropertiesDialog dialog(parent);
    dialog.SetValues(doc.EdgeTolerance, doc.ToolTolerance, doc.ToolRadius);
    dialog.SetChoices(document::kMaskSaveOrLoadSetting.Value(), document::kMaskScannerOrToolSetting.Value());
    dialog.exec();
    doc.ApplyMaskProperties(dialog.EdgeText().toStdString().c_str(), dialog.ToolText().toStdString().c_str(),
                            dialog.RadiusText().toStdString().c_str());
    if (!dialog.SaveLoadRequested())
        return false;
    const bool tool = dialog.ScannerOrTool() == 1;
    if (dialog.SaveOrLoad() == 1)
        return doc.LoadMaskBitmap(tool);
    doc.SaveMaskBitmap(tool);
    return false;
}

bool RunEdgeProperties(CVarnoluxDoc& doc, QWidget* parent) {
    for (;;) {
        int edge = -1;
        int tool = -1;
        doc.SelectedLineTolerances(edge, tool);
        EdgePropertiesDialog dialog(parent);
        dialog.SetValues(edge, tool);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        if (doc.SetSelectedLineTolerances(dialog.Edge(), dialog.Tool()))
            return true;
    }
}

void RunPropertyOverrides(CVarnoluxDoc& doc, QWidget* parent) {
    int edge = -1;
    int tool = -1;
    doc.OverrideFields(edge, tool);
    PropertyOverridesDialog dialog(doc, parent);
    dialog.SetValues(doc.EdgeTolerance, doc.ToolTolerance, edge, tool);
    if (dialog.exec() == QDialog::Accepted) {
        edge = dialog.LineEdge();
        tool = dialog.LineTool();
    }
    doc.ApplyPropertyOverrides(edge, tool);
}

} // namespace ui::mask::dialogs
