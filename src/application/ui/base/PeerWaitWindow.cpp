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
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    disconnect_ = new QPushButton(QStringLiteral("Disconnect"), this);
    disconnect_->setToolTip(QStringLiteral("Stop waiting and close the connection to QVT"));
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
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

} // namespace ui::base
