#pragma once
// The modeless "Working .........." window with one progress bar (0..100) that long operations
// show. The caller does not pump events while it works, so each position is painted at once.

#include <QDialog>

class QProgressBar;

namespace ui::base {

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent);
    // Moves the bar and paints it now.
    void SetPos(int position);
    int Pos() const;

private:
    QProgressBar* bar_;
};

} // namespace ui::base
