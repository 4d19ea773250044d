#include "ui/bitmap/dialogs/BmpViewPropertiesDialog.h"

#include "ui/bitmap/dialogs/HistogramFrame.h"

#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"
#include "numtext/CLocale.h"
#include "qvtlink/QvtLink.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace ui::bitmap::dialogs {

namespace {

// Numbers as the document reads them: C locale, no group separators.
QLineEdit* NumberEdit(QWidget* parent, QValidator* validator) {
    QLocale numbers = QLocale::c();
    numbers.setNumberOptions(QLocale::RejectGroupSeparator);
    validator->setLocale(numbers);
    auto* edit = new QLineEdit(parent);
    validator->setParent(edit);
    edit->setValidator(validator);
    return edit;
}

QPushButton* Button(const char* text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

int IntOf(const QString& text) {
    return std::atoi(text.toLatin1().constData());
}

} // namespace

bool ParseNumber(const QString& text, double& value) {
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty())
        return false;
    char* end = nullptr;
    value = numtext::Strtod(bytes.constData(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

BmpViewPropertiesDialog::BmpViewPropertiesDialog(CVarnoluxDoc& doc, int shownSensor, QWidget* parent)
    : QDialog(parent), doc_(doc) {
    setWindowTitle("BMP View Properties");

    auto* zoomGroup = new QGroupBox("Maximum Zoom Factor", this);
    auto* zoomLayout = new QVBoxLayout(zoomGroup);
    zoom_ = new QComboBox(zoomGroup);
    zoom_->setEditable(true);
    zoom_->setInsertPolicy(QComboBox::NoInsert);
    zoom_->setCompleter(nullptr); // the text is the one typed
    zoom_->addItems({"0.25", "0.5", "1.0", "2.0", "3.0", "4.0"});
    zoomLayout->addWidget(zoom_);
    auto* note =
        new QLabel("Note:  The higher the zoom factor, the more memory you need.   Low memory computers "
                   "should use 0.5  or less.",
                   zoomGroup);
    note->setWordWrap(true);
    zoomLayout->addWidget(note);

    auto* plotGroup = new QGroupBox("Data Distribution Plot", this);
    auto* plotLayout = new QVBoxLayout(plotGroup);
    histogram_ = new HistogramFrame(doc, shownSensor, plotGroup);
    plotLayout->addWidget(histogram_);

    auto* paramGroup = new QGroupBox("QVT Get Image Parameters", this);
    auto* paramLayout = new QGridLayout(paramGroup);
    auto* gainValidator = new QDoubleValidator;
    gainValidator->setNotation(QDoubleValidator::StandardNotation);
    offset_ = NumberEdit(paramGroup, new QIntValidator);
    gain_ = NumberEdit(paramGroup, gainValidator);
    sample_ = NumberEdit(paramGroup, new QIntValidator);
    paramLayout->addWidget(new QLabel("Offset:", paramGroup), 0, 0);
    paramLayout->addWidget(offset_, 0, 1);
    paramLayout->addWidget(new QLabel("Gain:", paramGroup), 1, 0);
    paramLayout->addWidget(gain_, 1, 1);
    paramLayout->addWidget(new QLabel("Sample:", paramGroup), 2, 0);
    paramLayout->addWidget(sample_, 2, 1);

    auto* fetchGroup = new QGroupBox("QVT Get Image", this);
    auto* fetchLayout = new QVBoxLayout(fetchGroup);
    current_ = Button("Current Sensor", fetchGroup);
    all_ = Button("All Sensors", fetchGroup);
    fetchLayout->addWidget(current_);
    fetchLayout->addWidget(all_);
    connect(current_, &QPushButton::clicked, this, &BmpViewPropertiesDialog::FetchCurrentSensor);
    connect(all_, &QPushButton::clicked, this, &BmpViewPropertiesDialog::FetchAllSensors);

    auto* layout = new QGridLayout(this);
    layout->addWidget(zoomGroup, 0, 0);
    layout->addWidget(plotGroup, 0, 1);
    layout->addWidget(paramGroup, 1, 0);
    layout->addWidget(fetchGroup, 1, 1);
}

void BmpViewPropertiesDialog::SetTexts(const QString& maximumZoom, const QString& offset, const QString& gain,
                                       const QString& sample) {
    zoom_->setEditText(maximumZoom);
    offset_->setText(offset);
    gain_->setText(gain);
    sample_->setText(sample);
}

QString BmpViewPropertiesDialog::MaximumZoomText() const {
    return zoom_->currentText();
}
QString BmpViewPropertiesDialog::OffsetText() const {
    return offset_->text();
}
QString BmpViewPropertiesDialog::GainText() const {
    return gain_->text();
}
QString BmpViewPropertiesDialog::SampleText() const {
    return sample_->text();
}

void BmpViewPropertiesDialog::StoreParameters(int sensor) const {
    if (sensor < 0 || sensor >= document::kSensorCount)
        return;
    const auto s = static_cast<size_t>(sensor);
    doc_.SensorOffset[s] = IntOf(OffsetText());
    doc_.SensorGain[s] = static_cast<float>(numtext::Strtod(GainText().toLatin1().constData(), nullptr));
    doc_.SensorSample[s] = IntOf(SampleText());
}

namespace {

// Fetching is refused while the line's connection stands: a fetch withdraws the certification, which
// would close that connection.
bool RefusedWhileConnected() {
    if (!QVTIsConnected())
        return false;
    AfxMessageBox("Sorry.  This button is not available while Varnolux is connected to QVT.\n", MB_OK);
    return true;
}

} // namespace

void BmpViewPropertiesDialog::FetchCurrentSensor() {
    if (RefusedWhileConnected())
        return;
    const int sensor = doc_.CurrentSensor;
    doc_.SensorImageLive.fill(0);
    StoreParameters(sensor);
    const int fetched = doc_.GetQvtSensorImage();
    doc_.TestFiducials(FALSE);
    doc_.Uncertify();
    const auto style = static_cast<size_t>(doc_.CurrentStyle);
    doc_.MaskIsOld[style] = 1;
    doc_.TextureStale[style] = 1;
    // Only an image that arrived counts as the sensor's image.
    if (sensor >= 0 && sensor < document::kSensorCount)
        doc_.SensorImageLive[static_cast<size_t>(sensor)] = fetched;
    accept();
}

void BmpViewPropertiesDialog::FetchAllSensors() {
    if (RefusedWhileConnected())
        return;
    // One connection for the four fetches; without one nothing is changed (the reason was shown).
    int attempted = 0;
    if (ConnectQvt(&attempted) != 0)
        return;
    const int first = doc_.CurrentSensor;
    StoreParameters(first);
    doc_.SensorImageLive.fill(0);
    const auto style = static_cast<size_t>(doc_.CurrentStyle);
    for (int i = 0; i < document::kSensorCount; ++i) {
        doc_.CurrentSensor = i;
        doc_.SensorImageLive[static_cast<size_t>(i)] = doc_.GetQvtSensorImage();
        doc_.TextureStale[style] = 1;
    }
    doc_.TestFiducials(FALSE);
    doc_.CurrentSensor = first;
    doc_.Uncertify();
    doc_.MaskIsOld[style] = 1;
    if (attempted != 0)
        QVTClose();
    accept();
}

} // namespace ui::bitmap::dialogs
