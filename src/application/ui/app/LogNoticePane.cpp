#include "LogNoticePane.h"

#include "document/LogFileWriter.h"

#include <QTimer>

namespace ui::app {

namespace {
constexpr int kRefreshMilliseconds = 1000;
} // namespace

LogNoticePane::LogNoticePane(QWidget* parent) : QLabel(parent), timer_(new QTimer(this)) {
    setObjectName("LogNotice");
    setStyleSheet("QLabel { background: #e0a000; color: black; font-weight: bold; padding: 0 6px; }");
    hide();
    connect(timer_, &QTimer::timeout, this, &LogNoticePane::Refresh);
    timer_->start(kRefreshMilliseconds);
}

void LogNoticePane::Refresh() {
    const QString notice = QString::fromLocal8Bit(document::LogNotice().c_str());
    if (notice.isEmpty()) {
        hide();
        return;
    }
    setText(notice);
    setToolTip(notice);
    show();
}

} // namespace ui::app
