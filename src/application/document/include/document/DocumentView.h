#pragma once
// How the document reaches its views. Every view registers with its document while it shows it
// (CVarnoluxDoc::AddView / RemoveView); the document calls back only on the user-interface thread.

enum class DocumentViewKind { Cad, Bitmap, Mask, Log, Vrml, Record };

class DocumentView {
public:
    virtual ~DocumentView() = default;
    virtual DocumentViewKind Kind() const = 0;
    // Repaint the whole view, background erased.
    virtual void Invalidate() = 0;
    // Log views: reload the document's log page.
    virtual void ReloadPage() {}
    // CAD views: turn the view's spin angle by this many degrees.
    virtual void AddSpin(double degrees) {}
    // CAD views: the spin switch changed; while it is on the view calls CVarnoluxDoc::SpinPass on a timer.
    virtual void SpinChanged(bool spinning) {}
    // CAD views: zoom and pan so that the body's data fill the view.
    virtual void ViewFull() {}
};
