#pragma once
// What the imaging code asks of the operator's screen: message boxes, the wait cursor, the modeless
// progress dialog and the status-bar text. The program routes these to its user interface; tests
// install a recording double.

#include <string>

namespace imaging {

class ImagingUi {
public:
    virtual ~ImagingUi() = default;
    // Modal message box with an OK button and no icon.
    virtual void Message(const std::string& text) = 0;
    virtual void WaitCursor(bool on) = 0;
    virtual void ProgressOpen() = 0;
    virtual void ProgressPosition(int percent) = 0;
    virtual void ProgressClose() = 0;
    // Text of status-bar pane 0.
    virtual void StatusText(const std::string& text) = 0;
};

// The interface in use; never null. Without an installed one, messages go to stderr and the rest is dropped.
ImagingUi& Ui();
// Installs ui (null restores the default); returns the previous one.
ImagingUi* SetUi(ImagingUi* ui);

// Shows the wait cursor for the lifetime of the object.
class ScopedWaitCursor {
public:
    ScopedWaitCursor() { Ui().WaitCursor(true); }
    ~ScopedWaitCursor() { Ui().WaitCursor(false); }
    ScopedWaitCursor(const ScopedWaitCursor&) = delete;
    ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;
};

// Shows the progress dialog for the lifetime of the object.
class ScopedProgress {
public:
    ScopedProgress() { Ui().ProgressOpen(); }
    ~ScopedProgress() { Ui().ProgressClose(); }
    void Position(int percent) { Ui().ProgressPosition(percent); }
    ScopedProgress(const ScopedProgress&) = delete;
    ScopedProgress& operator=(const ScopedProgress&) = delete;
};

} // namespace imaging
