#include "com/message_pump.h"

#include <chrono>
#include <thread>

namespace com {

namespace {
thread_local std::function<void()> tPump;
}

void SetMessagePump(std::function<void()> pump) {
    tPump = std::move(pump);
}

void PumpWaitingMessages() {
    if (tPump) {
        // A copy: the pump may replace itself.
        const auto pump = tPump;
        pump();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace com
