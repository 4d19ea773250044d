#include "ui/base/PostedMessageEvent.h"

namespace ui::base {

QEvent::Type PostedMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace ui::base
