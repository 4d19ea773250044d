#pragma once
// "Edit Edge Properties": the own scanner and tool tolerances of the selected boundary lines
// (-1: the global width applies). OK takes two whole numbers; anything else is refused and the
// dialog stays open.

#include <QDialog>

class QLineEdit;

namespace ui::mask::dialogs {

class EdgePropertiesDialog : public QDialog {
    Q_OBJECT

public:
    explicit EdgePropertiesDialog(QWidget* parent = nullptr);

    void SetValues(int edge, int tool);
    int Edge() const { return edge_; }
    int Tool() const { return tool_; }

    QLineEdit* EdgeEdit() const { return edgeEdit_; }
    QLineEdit* ToolEdit() const { return toolEdit_; }

public slots:
    void accept() override;

private:
    QLineEdit* edgeEdit_;
    QLineEdit* toolEdit_;
    int edge_ = -1;
    int tool_ = -1;
};

} // namespace ui::mask::dialogs
