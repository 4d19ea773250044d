#include "ui/base/PeerWaitWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui::base {

PeerWaitWindow::PeerWaitWindow(QWidget* parent) : QDialog(parent), text_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Varnolux"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    auto* disconnect = new QPushButton(QStringLiteral("Disconnect"), this);
    disconnect->setToolTip(QStringLiteral("Stop waiting and close the connection to QVT"));
    layout->addWidget(disconnect, 0, Qt::AlignRight);
    connect(disconnect, &QPushButton::clicked, this, [this] { abandoned_ = true; });
}

void PeerWaitWindow::SetText(const QString& text, int waitedMilliseconds) {
    text_->setText(QStringLiteral("%1\n(%2 s)").arg(text).arg(waitedMilliseconds / 1000));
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
