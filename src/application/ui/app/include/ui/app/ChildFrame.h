#pragma once
// The frame of a document's view inside the MDI area. It holds up to 2 x 2 panes, each a view of
// the frame's kind on the frame's document; "Split" turns one pane into four, and dragging a
// divider onto the frame's edge removes panes again.

#include "ui/base/CommandTarget.h"

#include "document/DocumentView.h"

#include <QWidget>

#include <array>

class CVarnoluxDoc;
class QSplitter;

namespace ui::base {
class DocumentViewBase;
}

namespace ui::app {

class ChildFrame : public QWidget, public base::CommandTarget {
    Q_OBJECT
public:
    // Makes the frame with its first pane; Ok() is false when no view of that kind could be made.
    ChildFrame(CVarnoluxDoc& doc, DocumentViewKind kind, QWidget* parent = nullptr);
    ~ChildFrame() override;

    bool Ok() const { return panes_[0] != nullptr; }
    CVarnoluxDoc& Document() const { return doc_; }
    DocumentViewKind Kind() const { return kind_; }
    // The pane that has or last had the focus while it is shown, else the first pane shown.
    base::DocumentViewBase* ActiveView() const;
    // The panes shown: a divider dragged onto the frame's edge collapses the panes beyond it.
    int PaneCount() const;
    // Splits into 2 x 2 panes; false when already split.
    bool Split();
    // Deletes the views now (they leave the document); the frame shows nothing afterwards and no
    // longer counts as a frame of its document, which may be gone.
    void DropViews();
    bool Detached() const { return detached_; }

private:
    base::DocumentViewBase* MakePane();
    bool PaneShown(size_t i) const;

    CVarnoluxDoc& doc_;
    DocumentViewKind kind_;
    QSplitter* rows_;
    std::array<QSplitter*, 2> columns_{};
    std::array<base::DocumentViewBase*, 4> panes_{};
    bool detached_ = false;
};

} // namespace ui::app
