#pragma once
// The CAP, NUM and SCRL panes of the status bar: each shows its text while its lock key is on.

#include <QWidget>

class QLabel;

namespace ui::app {

class StatusIndicators : public QWidget {
    Q_OBJECT
public:
    explicit StatusIndicators(QWidget* parent);
    // Reads the lock keys again and shows them.
    void Refresh();
    QString Text(int pane) const; // 0 CAP, 1 NUM, 2 SCRL; empty while off

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* panes_[3];
};

// The keyboard's lock states (caps, num, scroll) where the display tells them; all off elsewhere.
struct LockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};
LockKeys ReadLockKeys();

} // namespace ui::app
