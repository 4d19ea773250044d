#pragma once
// The window that shows a wait on a peer (the inspection system has not answered yet) with what is
// waited for, and the one way out of it: Disconnect, clicked or by its shortcut Alt+D, which takes input
// once the window has been up for kDisconnectAfterMs. No key typed for other work ends the wait (Enter,
// Space and Esc do nothing here). Modal to the whole program while it is up.

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QPushButton;

namespace ui::base {

class PeerWaitWindow : public QDialog {
    Q_OBJECT
public:
    // Longer than anyone takes to see a window that comes up under the pointer.
    static constexpr int kDisconnectAfterMs = 500;

    explicit PeerWaitWindow(QWidget* parent);
    // Also lets Disconnect take input once the window has been up long enough.
    void SetText(const QString& text, int waitedMilliseconds);
    // True once the operator pressed Disconnect.
    bool Abandoned() const { return abandoned_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* text_;
    QPushButton* disconnect_;
    QElapsedTimer shown_;
    bool abandoned_ = false;
};

} // namespace ui::base
