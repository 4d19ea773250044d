#include "ui/base/DocumentViewBase.h"

#include "document/VarnoluxDoc.h"

#include <QWidget>

#include <algorithm>

namespace ui::base {

namespace {
// The views from the end of their base's construction to the start of its destruction.
std::vector<DocumentViewBase*>& LiveViews() {
    static std::vector<DocumentViewBase*> views;
    return views;
}
} // namespace

DocumentViewBase::DocumentViewBase(CVarnoluxDoc& doc) : doc_(doc) {
    doc_.AddView(this);
    LiveViews().push_back(this);
}

DocumentViewBase::~DocumentViewBase() {
    std::vector<DocumentViewBase*>& views = LiveViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    doc_.RemoveView(this);
}

void DocumentViewBase::Invalidate() {
    if (QWidget* widget = Widget())
        widget->update();
}

// Not checked for its dynamic type: the browser engine's parts come from a library built without type
// information, so the sanitizer cannot tell them for objects, though reading their parent is sound.
__attribute__((no_sanitize("vptr"))) DocumentViewBase* DocumentViewBase::Of(const QObject* object) {
    // Compared by address with the widgets of whole views: object itself, which may be half destroyed
    // (an event reaches the parts of a widget as it goes), is never cast.
    for (const QObject* o = object; o; o = o->parent())
        for (DocumentViewBase* view : LiveViews())
            if (static_cast<const QObject*>(view->Widget()) == o)
                return view;
    return nullptr;
}

} // namespace ui::base
