#pragma once
// The status bar's notice that the operation log cannot be written: which file, why, and how many lines
// wait in memory for it. Shown while any document's log has lines waiting or its page cannot be
// written; it asks nothing of the operator, so the line goes on.

#include <QLabel>

class QTimer;

namespace ui::app {

class LogNoticePane : public QLabel {
    Q_OBJECT
public:
    explicit LogNoticePane(QWidget* parent);
    // Shows the notice of the moment, or hides the pane when every log is written.
    void Refresh();

private:
    QTimer* timer_;
};

} // namespace ui::app
