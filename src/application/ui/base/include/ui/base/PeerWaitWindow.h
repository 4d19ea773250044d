#pragma once
// The window that shows a wait on a peer (the inspection system has not answered yet) with what is
// waited for, and the one way out of it: Disconnect. Modal to the whole program while it is up.

#include <QDialog>

class QLabel;

namespace ui::base {

class PeerWaitWindow : public QDialog {
    Q_OBJECT
public:
    explicit PeerWaitWindow(QWidget* parent);
    void SetText(const QString& text, int waitedMilliseconds);
    // True once the operator pressed Disconnect.
    bool Abandoned() const { return abandoned_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* text_;
    bool abandoned_ = false;
};

} // namespace ui::base
