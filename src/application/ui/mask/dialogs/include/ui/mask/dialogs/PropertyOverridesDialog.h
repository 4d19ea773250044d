#pragma once
// "Property Overrides": the global widths (shown, not editable) and the own widths of the picked
// boundary lines, each -1..500; "Delete Boundary" deletes the selected lines and closes as OK.
// A value that is not a whole number in range is refused and the dialog stays open.

#include <QDialog>

class CVarnoluxDoc;
class QLineEdit;
class QPushButton;

namespace ui::mask::dialogs {

class PropertyOverridesDialog : public QDialog {
    Q_OBJECT

public:
    explicit PropertyOverridesDialog(CVarnoluxDoc& doc, QWidget* parent = nullptr);

    void SetValues(int globalEdge, int globalTool, int lineEdge, int lineTool);
    int LineEdge() const { return lineEdge_; }
    int LineTool() const { return lineTool_; }

    QLineEdit* GlobalEdgeEdit() const { return globalEdge_; }
    QLineEdit* GlobalToolEdit() const { return globalTool_; }
    QLineEdit* LineEdgeEdit() const { return lineEdgeEdit_; }
    QLineEdit* LineToolEdit() const { return lineToolEdit_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* DeleteButton() const { return delete_; }

public slots:
    void accept() override;

private:
    CVarnoluxDoc& doc_;
    QLineEdit* globalEdge_;
    QLineEdit* globalTool_;
    QLineEdit* lineEdgeEdit_;
    QLineEdit* lineToolEdit_;
    QPushButton* ok_;
    QPushButton* delete_;
    int lineEdge_ = 0;
    int lineTool_ = 0;
};

} // namespace ui::mask::dialogs
