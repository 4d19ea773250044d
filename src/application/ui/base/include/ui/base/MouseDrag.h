#pragma once
// A drag with a mouse button held in a view: what it does and where the pointer was at its last step.

#include <QPoint>

namespace ui::base {

class MouseDrag {
public:
    // What a drag does; each view uses a few of these.
    enum class Mode {
        None,        // the button is up, or down on nothing that drags
        Pan,         // moves the picture (the CAD scene) with the pointer
        Rotate,      // turns the CAD scene
        Band,        // draws the bitmap view's rubber band or measuring line
        Calibration, // moves the calibration's offsets in the bitmap view
        Fiducial,    // moves the fiducial tool's region, measured from where the drag began
        Edge,        // shows the mask's closest edge under the pointer
    };

    // Starts a drag of mode with the pointer at at.
    void Begin(Mode mode, QPoint at) {
        mode_ = mode;
        last_ = at;
    }
    // Ends the drag; what it did.
    Mode End() {
        const Mode ended = mode_;
        mode_ = Mode::None;
        last_ = QPoint();
        return ended;
    }
    Mode Current() const { return mode_; }
    bool Active() const { return mode_ != Mode::None; }
    // The pointer's travel from the last step to at, which becomes the last step.
    QPoint Step(QPoint at) {
        const QPoint travel = at - last_;
        last_ = at;
        return travel;
    }
    // The pointer's travel from the last step to at, leaving the last step where it is.
    QPoint Travel(QPoint at) const { return at - last_; }

private:
    Mode mode_ = Mode::None;
    QPoint last_;
};

} // namespace ui::base
