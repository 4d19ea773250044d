#include "ui/base/ViewFactory.h"

#include <map>

namespace ui::base {
namespace {
std::map<DocumentViewKind, ViewFactory>& Factories() {
    static std::map<DocumentViewKind, ViewFactory> factories;
    return factories;
}
} // namespace

void RegisterViewFactory(DocumentViewKind kind, ViewFactory factory) {
    Factories()[kind] = std::move(factory);
}

bool HasViewFactory(DocumentViewKind kind) {
    const auto it = Factories().find(kind);
    return it != Factories().end() && it->second;
}

DocumentViewBase* CreateView(DocumentViewKind kind, CVarnoluxDoc& doc, QWidget* parent) {
    const auto it = Factories().find(kind);
    if (it == Factories().end() || !it->second)
        return nullptr;
    return it->second(doc, parent);
}

} // namespace ui::base
