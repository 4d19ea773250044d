#pragma once
// The document's hold on a modeless dialog. The document may let go of it at any time, also from
// inside one of the dialog's own handlers (a second opening, the document closing while the
// dialog's loop pumps events); the dialog then decides when it can go (Release).

#include "document/DocumentDialogs.h"

#include <QPointer>

namespace ui::tools {

template <class Dialog>
class ModelessDialogHandle : public document::ModelessDialog {
public:
    explicit ModelessDialogHandle(Dialog* dialog) : dialog_(dialog) {}
    ~ModelessDialogHandle() override {
        if (dialog_)
            dialog_->Release();
    }
    ModelessDialogHandle(const ModelessDialogHandle&) = delete;
    ModelessDialogHandle& operator=(const ModelessDialogHandle&) = delete;

    // Null once the dialog has gone (a parent window deleted it).
    Dialog* Get() const { return dialog_.data(); }

private:
    QPointer<Dialog> dialog_;
};

} // namespace ui::tools
