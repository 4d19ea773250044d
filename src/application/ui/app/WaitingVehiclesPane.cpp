#include "WaitingVehiclesPane.h"

#include <QStringList>
#include <QTimer>

namespace ui::app {

namespace {
// The count is shown again every second. The first attempt comes a second after the start (a
// vehicle left by a crash is completed then), later ones every ten seconds; an attempt without
// waiting vehicles only looks at the spool of the database now set.
constexpr int kTickMilliseconds = 1000;
constexpr int kTicksPerAttempt = 10;
} // namespace

WaitingVehiclesPane::WaitingVehiclesPane(std::function<bool()> idle, document::LogLine log, QWidget* parent)
    : QLabel(parent), idle_(std::move(idle)), log_(std::move(log)), timer_(new QTimer(this)) {
    setObjectName("WaitingVehicles");
    setStyleSheet("QLabel { background: #c00000; color: white; font-weight: bold; padding: 0 6px; }");
    hide();
    connect(timer_, &QTimer::timeout, this, &WaitingVehiclesPane::Tick);
    timer_->start(kTickMilliseconds);
}

void WaitingVehiclesPane::Tick() {
    const bool due = ticks_ % kTicksPerAttempt == 0;
    if (due && idle_())
        document::StoreWaitingVehicles(log_);
    else if (due)
        --ticks_; // tried again at the next tick
    ++ticks_;
    Refresh();
}

void WaitingVehiclesPane::Refresh() {
    const int count = document::WaitingVehicleCount();
    const QString notice = QString::fromStdString(document::DatabaseNotice());
    if (count == 0 && notice.isEmpty()) {
        hide();
        return;
    }
    QStringList parts;
    if (!notice.isEmpty())
        parts << notice;
    if (count > 0) {
        QString waiting = count == 1
                              ? QStringLiteral("1 vehicle waits to be stored in the database")
                              : QStringLiteral("%1 vehicles wait to be stored in the database").arg(count);
        // Those no spool could take are lost with the program: said on the pane itself.
        if (const size_t inMemory = document::VehiclesInMemoryOnly().size(); inMemory > 0)
            waiting += QStringLiteral(", %1 of them only in memory").arg(inMemory);
        parts << waiting;
    }
    setText(parts.join(QStringLiteral("  |  ")));
    setToolTip(QString::fromStdString(document::WaitingVehicleWhereabouts()));
    show();
}

} // namespace ui::app
