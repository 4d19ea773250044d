#include "ui/app/ChildFrame.h"

#include "ui/base/CommandIds.h"
#include "ui/base/DocumentViewBase.h"
#include "ui/base/ViewFactory.h"

#include <QApplication>
#include <QSplitter>
#include <QVBoxLayout>

namespace ui::app {

namespace {
constexpr int kMinimumPane = 10;
}

ChildFrame::ChildFrame(CVarnoluxDoc& doc, DocumentViewKind kind, QWidget* parent)
    : QWidget(parent), doc_(doc), kind_(kind), rows_(new QSplitter(Qt::Vertical, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rows_);
    rows_->setChildrenCollapsible(true);
    columns_[0] = new QSplitter(Qt::Horizontal, rows_);
    columns_[0]->setChildrenCollapsible(true);
    rows_->addWidget(columns_[0]);
    panes_[0] = MakePane();
    if (panes_[0])
        columns_[0]->addWidget(panes_[0]->Widget());
    OnCommand(
        base::cmd::kSplit, [this] { Split(); },
        [this](base::CommandUpdate& u) { u.Enable(panes_[0] && !panes_[1]); });
}

ChildFrame::~ChildFrame() {
    DropViews();
}

base::DocumentViewBase* ChildFrame::MakePane() {
    base::DocumentViewBase* view = base::CreateView(kind_, doc_, nullptr);
    if (view && view->Widget())
        view->Widget()->setMinimumSize(kMinimumPane, kMinimumPane);
    return view;
}

bool ChildFrame::PaneShown(size_t i) const {
    // A collapsed pane keeps its size; the splitter only moves it out of sight and gives it no room.
    QSplitter* row = columns_[i / 2];
    if (!panes_[i] || !row)
        return false;
    const int inRow = row->indexOf(panes_[i]->Widget());
    const int rowIndex = rows_->indexOf(row);
    return inRow >= 0 && rowIndex >= 0 && row->sizes().value(inRow) > 0 && rows_->sizes().value(rowIndex) > 0;
}

base::DocumentViewBase* ChildFrame::ActiveView() const {
    if (base::DocumentViewBase* focused = base::DocumentViewBase::Of(QApplication::focusWidget()))
        for (size_t i = 0; i < panes_.size(); ++i)
            if (panes_[i] == focused && PaneShown(i))
                return panes_[i];
    for (size_t i = 0; i < panes_.size(); ++i)
        if (PaneShown(i))
            return panes_[i];
    return panes_[0];
}

int ChildFrame::PaneCount() const {
    int count = 0;
    for (size_t i = 0; i < panes_.size(); ++i)
        if (PaneShown(i))
            ++count;
    return count;
}

bool ChildFrame::Split() {
    if (panes_[1] || !panes_[0])
        return false;
    columns_[1] = new QSplitter(Qt::Horizontal, rows_);
    columns_[1]->setChildrenCollapsible(true);
    rows_->addWidget(columns_[1]);
    for (int i = 1; i < 4; ++i) {
        panes_[i] = MakePane();
        if (panes_[i])
            columns_[i / 2]->addWidget(panes_[i]->Widget());
    }
    const int w = width() / 2;
    const int h = height() / 2;
    columns_[0]->setSizes({w, w});
    columns_[1]->setSizes({w, w});
    rows_->setSizes({h, h});
    return true;
}

void ChildFrame::DropViews() {
    detached_ = true;
    for (base::DocumentViewBase*& pane : panes_) {
        if (pane)
            delete pane->Widget();
        pane = nullptr;
    }
}

} // namespace ui::app
