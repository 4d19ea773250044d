#pragma once
// While the user-interface thread waits (on a peer, or a sleep of the line cycle), only drawing runs:
// windows repaint, resize and show, and the one window named as allowed (the wait window) takes its
// input. Nothing that could run document code gets through meanwhile: messages posted to the main frame
// are held and posted again, in their order, when the dispatch ends; QTimers, socket notifiers, input
// and close requests for other windows wait (timers fire again, input stays queued or is refused as a
// modal window refuses it).

#include "ui/base/PostedMessageEvent.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <mutex>
#include <vector>

namespace ui::base {

class DrawingOnlyDispatch : public QObject {
public:
    // Installs itself as an application event filter until destroyed.
    DrawingOnlyDispatch();
    ~DrawingOnlyDispatch() override;
    DrawingOnlyDispatch(const DrawingOnlyDispatch&) = delete;
    DrawingOnlyDispatch& operator=(const DrawingOnlyDispatch&) = delete;

    // Handles what is pending, within the rules above. allowed may be nullptr; then no input at all.
    void DispatchOnce(QWidget* allowed);
    // Hands the held messages back to frame, behind none that came later. frameMutex is the lock that
    // posting threads take: held while they are reposted so that no new message overtakes them.
    void Release(QWidget* frame, std::mutex& frameMutex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Allowed(QObject* watched) const;

    QPointer<QWidget> allowed_;
    struct Held {
        UINT message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::vector<Held> held_;
};

} // namespace ui::base
