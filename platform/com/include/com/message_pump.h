// The calling thread's message pump. Components that wait for something call PumpWaitingMessages between
// their checks; the host sets what that does on its user-interface thread (dispatch the waiting events).
// Without a pump set, the call sleeps a few milliseconds.
#pragma once

#include <functional>

namespace com {

void SetMessagePump(std::function<void()> pump);
void PumpWaitingMessages();

} // namespace com
