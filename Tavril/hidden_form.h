// The thread's one data-table control, made on first use and kept for the thread's life, shared by all
// objects of the thread; and the flag that one of them has a transfer under way on it.
#pragma once

#include "com/dispatch.h"

namespace tavril {

class HiddenForm {
public:
    static HiddenForm& ForThisThread();

    com::DispatchDriver& Control() { return control_; }
    bool TransferActive() const { return transferActive_; }

    // Marks the control as in use for its lifetime.
    class TransferScope {
    public:
        explicit TransferScope(HiddenForm& form) : form_(form) { form_.transferActive_ = true; }
        ~TransferScope() { form_.transferActive_ = false; }
        TransferScope(const TransferScope&) = delete;
        TransferScope& operator=(const TransferScope&) = delete;

    private:
        HiddenForm& form_;
    };

private:
    HiddenForm();

    com::DispatchDriver control_;
    bool transferActive_ = false;
};

} // namespace tavril
