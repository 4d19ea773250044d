#pragma once
// A message posted to the main frame from any thread (afx::UiServices::PostToMainFrame), carried
// as a Qt event of its own type.

#include "afx/Types.h"

#include <QEvent>

#include <cstdint>

namespace ui::base {

class PostedMessageEvent : public QEvent {
public:
    PostedMessageEvent(UINT message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(EventType()), message_(message), wParam_(wParam), lParam_(lParam) {}
    static QEvent::Type EventType();

    UINT Message() const { return message_; }
    std::uintptr_t WParam() const { return wParam_; }
    std::intptr_t LParam() const { return lParam_; }

private:
    UINT message_;
    std::uintptr_t wParam_;
    std::intptr_t lParam_;
};

} // namespace ui::base
