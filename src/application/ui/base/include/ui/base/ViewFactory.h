#pragma once
// Which widget shows a document in each kind of view. The libraries of the views register their
// factory at start-up; the frames create every view through it.

#include "document/DocumentView.h"

#include <functional>

class CVarnoluxDoc;
class QWidget;

namespace ui::base {

class DocumentViewBase;

using ViewFactory = std::function<DocumentViewBase*(CVarnoluxDoc& doc, QWidget* parent)>;

// Replaces the factory of a kind.
void RegisterViewFactory(DocumentViewKind kind, ViewFactory factory);
bool HasViewFactory(DocumentViewKind kind);
// A new view of the kind on doc; null when no factory is registered or it made none.
DocumentViewBase* CreateView(DocumentViewKind kind, CVarnoluxDoc& doc, QWidget* parent);

} // namespace ui::base
