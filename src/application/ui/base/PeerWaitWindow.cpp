#include "ui/base/PeerWaitWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ui::base {

PeerWaitWindow::PeerWaitWindow(QWidget* parent) : QDialog(parent), text_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Varnolux"));
    setWindowRole(QStringLiteral("peer-wait")); // tells it from a question on the display
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    disconnect_ = new QPushButton(QStringLiteral("&Disconnect"), this);
    disconnect_->setToolTip(QStringLiteral("Stop waiting and close the connection to QVT (Alt+D)"));
    // Ending the line takes a click on the button or its own shortcut: typing meant for the line's work
    // (Enter, Space) never reaches it, as neither the default button nor the focus is ever on it.
    disconnect_->setAutoDefault(false);
    disconnect_->setDefault(false);
    disconnect_->setFocusPolicy(Qt::NoFocus);
    // Clicks and keys meant for what was there before the window came up are no choice: the button
    // takes input only once the window has been up for a moment.
    disconnect_->setEnabled(false);
    layout->addWidget(disconnect_, 0, Qt::AlignRight);
    connect(disconnect_, &QPushButton::clicked, this, [this] { abandoned_ = true; });
}

void PeerWaitWindow::SetText(const QString& text, int waitedMilliseconds) {
    text_->setText(QStringLiteral("%1\n(%2 s)").arg(text).arg(waitedMilliseconds / 1000));
    if (!disconnect_->isEnabled() && shown_.isValid() && shown_.elapsed() >= kDisconnectAfterMs)
        disconnect_->setEnabled(true);
}

void PeerWaitWindow::showEvent(QShowEvent* event) {
    if (!shown_.isValid())
        shown_.start();
    QDialog::showEvent(event);
}

void PeerWaitWindow::closeEvent(QCloseEvent* event) {
    // Only Disconnect ends the wait early.
    event->ignore();
}

void PeerWaitWindow::keyPressEvent(QKeyEvent* event) {
    // Neither ends the wait: Esc would close the window, Enter would press a default button.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace ui::base
