#pragma once
// The status bar's alarm for vehicles that wait to be stored in the database: shown, with their
// count, while any waits. Its timer also tries to store them, each time the program is idle.

#include "document/WaitingVehicles.h"

#include <QLabel>

#include <functional>

class QTimer;

namespace ui::app {

class WaitingVehiclesPane : public QLabel {
    Q_OBJECT
public:
    // idle tells when a store may start; log is where its lines go.
    WaitingVehiclesPane(std::function<bool()> idle, document::LogLine log, QWidget* parent);
    // Tries to store the waiting vehicles when idle, then shows the count.
    void Tick();
    void Refresh();

private:
    std::function<bool()> idle_;
    document::LogLine log_;
    QTimer* timer_;
    int ticks_ = 0;
};

} // namespace ui::app
