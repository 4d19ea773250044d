#pragma once
// "BMP View Properties": the histogram of the shown sensor image (when it was read from a DAT file),
// the maximum zoom of the bitmap views and the current sensor's image parameters, with two buttons
// that fetch new images from the inspection system. There is no OK button: the buttons end the
// dialog accepted, Esc and the close box rejected; RunBitmapViewProperties applies the texts either way.

#include <QDialog>

class CVarnoluxDoc;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ui::bitmap::dialogs {

class HistogramFrame;

class BmpViewPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    // shownSensor: the view's sensor, whose image's histogram is drawn.
    BmpViewPropertiesDialog(CVarnoluxDoc& doc, int shownSensor, QWidget* parent = nullptr);

    void SetTexts(const QString& maximumZoom, const QString& offset, const QString& gain,
                  const QString& sample);
    QString MaximumZoomText() const;
    QString OffsetText() const;
    QString GainText() const;
    QString SampleText() const;

    QComboBox* ZoomBox() const { return zoom_; }
    QLineEdit* OffsetEdit() const { return offset_; }
    QLineEdit* GainEdit() const { return gain_; }
    QLineEdit* SampleEdit() const { return sample_; }
    QPushButton* CurrentSensorButton() const { return current_; }
    QPushButton* AllSensorsButton() const { return all_; }
    HistogramFrame* Histogram() const { return histogram_; }

    // The three parameter texts into sensor's image parameters (atoi, atof, atoi).
    void StoreParameters(int sensor) const;

private:
    void FetchCurrentSensor();
    void FetchAllSensors();

    CVarnoluxDoc& doc_;
    HistogramFrame* histogram_;
    QComboBox* zoom_;
    QLineEdit* offset_;
    QLineEdit* gain_;
    QLineEdit* sample_;
    QPushButton* current_;
    QPushButton* all_;
};

// Parses a typed number in the C locale; the whole text must be the number (spaces around it aside).
bool ParseNumber(const QString& text, double& value);

} // namespace ui::bitmap::dialogs
