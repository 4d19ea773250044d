#pragma once
// "Mask Properties": the three global mask widths as typed, and the choice to save or load a
// tool or scanner mask bitmap. There is no OK or Cancel button: Enter and "Save/Load Mask" keep the
// two radio choices in the settings and close; Esc and the close box close without keeping them.
// Every way of closing applies the typed values (RunMaskProperties).

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace ui::mask::dialogs {

class MaskPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    explicit MaskPropertiesDialog(QWidget* parent = nullptr);

    void SetValues(int edge, int tool, int radius);
    // 0 Save, 1 Load; 0 scanner mask, 1 tool mask.
    void SetChoices(int saveOrLoad, int scannerOrTool);
    QString EdgeText() const;
    QString ToolText() const;
    QString RadiusText() const;
    int SaveOrLoad() const;
    int ScannerOrTool() const;
    bool SaveLoadRequested() const { return saveLoadRequested_; }

    QLineEdit* EdgeEdit() const { return edge_; }
    QLineEdit* ToolEdit() const { return tool_; }
    QLineEdit* RadiusEdit() const { return radius_; }
    QPushButton* SaveLoadButton() const { return saveLoad_; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* edge_;
    QLineEdit* tool_;
    QLineEdit* radius_;
    QButtonGroup* saveOrLoad_;
    QButtonGroup* scannerOrTool_;
    QPushButton* saveLoad_;
    bool saveLoadRequested_ = false;
};

} // namespace ui::mask::dialogs
