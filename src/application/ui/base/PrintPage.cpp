#include "ui/base/PrintPage.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

namespace ui::base {

bool BeginPage(QPainter& painter, QPaintDevice& device) {
    if (!painter.begin(&device))
        return false;
    // The first drawing sends the whole state, not only what differs from the painter's start.
    painter.paintEngine()->setDirty(QPaintEngine::AllDirty);
    painter.save();
    return true;
}

bool EndPage(QPainter& painter) {
    painter.restore();
    // An empty path draws nothing but hands the starting state to the engine.
    painter.paintEngine()->setDirty(QPaintEngine::AllDirty);
    painter.drawPath(QPainterPath());
    return painter.end();
}

} // namespace ui::base
