#pragma once
// The sunken frame in which the properties dialog draws the 4096-bin histogram of a sensor image read
// from a DAT file, on a square-root scale with the highest bin touching the top. Empty for an image
// that was not read from a DAT file, and a flat line along the bottom when every bin is empty.

#include <QFrame>

class CVarnoluxDoc;

namespace imaging {
class CDib;
}

namespace ui::bitmap::dialogs {

class HistogramFrame : public QFrame {
    Q_OBJECT

public:
    // The image is looked up at every paint: a fetch may replace it while the frame is up.
    HistogramFrame(const CVarnoluxDoc& doc, int sensor, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const imaging::CDib* Image() const;

    const CVarnoluxDoc& doc_;
    int sensor_;
};

} // namespace ui::bitmap::dialogs
