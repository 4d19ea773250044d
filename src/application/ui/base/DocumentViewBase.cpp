#include "ui/base/DocumentViewBase.h"

#include "document/VarnoluxDoc.h"

#include <QWidget>

namespace ui::base {

DocumentViewBase::DocumentViewBase(CVarnoluxDoc& doc) : doc_(doc) {
    doc_.AddView(this);
}

DocumentViewBase::~DocumentViewBase() {
    doc_.RemoveView(this);
}

void DocumentViewBase::Invalidate() {
    if (QWidget* widget = Widget())
        widget->update();
}

DocumentViewBase* DocumentViewBase::Of(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* view = dynamic_cast<DocumentViewBase*>(w))
            return view;
    return nullptr;
}

} // namespace ui::base
