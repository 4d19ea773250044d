#include "StatusIndicators.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

namespace ui::app {

// In LockKeysX11.cpp, away from Qt's names that X11's macros would clash with.
void ReadX11LockKeys(void* display, bool on[3]);

namespace {
constexpr const char* kTexts[3] = {"CAP", "NUM", "SCRL"};
constexpr int kPollMilliseconds = 500;
} // namespace

LockKeys ReadLockKeys() {
    LockKeys keys;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return keys;
    bool on[3] = {false, false, false};
    ReadX11LockKeys(x11->display(), on);
    keys.caps = on[0];
    keys.num = on[1];
    keys.scroll = on[2];
    return keys;
}

StatusIndicators::StatusIndicators(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        panes_[i] = new QLabel(this);
        panes_[i]->setObjectName(QStringLiteral("Indicator%1").arg(kTexts[i]));
        panes_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panes_[i]->setAlignment(Qt::AlignCenter);
        panes_[i]->setMinimumWidth(panes_[i]->fontMetrics().horizontalAdvance("SCRL") + 12);
        layout->addWidget(panes_[i]);
    }
    if (qApp)
        qApp->installEventFilter(this);
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &StatusIndicators::Refresh);
    poll->start(kPollMilliseconds);
    Refresh();
}

void StatusIndicators::Refresh() {
    const LockKeys keys = ReadLockKeys();
    const bool on[3] = {keys.caps, keys.num, keys.scroll};
    for (int i = 0; i < 3; ++i) {
        const QString text = on[i] ? QString(kTexts[i]) : QString();
        if (panes_[i]->text() != text)
            panes_[i]->setText(text);
    }
}

QString StatusIndicators::Text(int pane) const {
    return pane >= 0 && pane < 3 ? panes_[pane]->text() : QString();
}

bool StatusIndicators::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock)
            Refresh();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui::app
