#pragma once
// What every view of a document shares: registration with the document for the life of the view
// (so the document's invalidations and log reloads reach it) and a link of the command route.
// A view derives from its Qt widget class and from this:
//
//   class MaskView : public QWidget, public ui::base::DocumentViewBase {
//   public:
//       MaskView(CVarnoluxDoc& doc, QWidget* parent) : QWidget(parent), DocumentViewBase(doc) {}
//       DocumentViewKind Kind() const override { return DocumentViewKind::Mask; }
//       QWidget* Widget() override { return this; }
//   };

#include "ui/base/CommandTarget.h"

#include "document/DocumentView.h"

#include <vector>

class CVarnoluxDoc;
class QObject;
class QWidget;

namespace ui::base {

class DocumentViewBase : public DocumentView, public CommandTarget {
public:
    explicit DocumentViewBase(CVarnoluxDoc& doc);
    ~DocumentViewBase() override;
    DocumentViewBase(const DocumentViewBase&) = delete;
    DocumentViewBase& operator=(const DocumentViewBase&) = delete;

    CVarnoluxDoc& Document() const { return doc_; }
    // The view's widget, for the frames.
    virtual QWidget* Widget() = 0;
    // Repaints the widget; a view with cached drawing overrides this to drop the cache first.
    void Invalidate() override;
    // The commands of the view's pop-up menu (0 = separator); none by default.
    virtual std::vector<int> PopupCommands() const { return {}; }

    // The document view whose widget is object or holds it; null when none.
    static DocumentViewBase* Of(const QObject* object);

private:
    CVarnoluxDoc& doc_;
};

} // namespace ui::base
