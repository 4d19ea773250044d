// The whole image of the current sensor from the inspection system, as the sensor's new bitmap.
#include "document/VarnoluxDoc.h"

#include "QvtFetchConnection.h"

#include "afx/Exceptions.h"
#include "afx/UiServices.h"
#include "qvtlink/QvtLink.h"

#include <cstdint>
#include <new>

namespace {

// An image the bitmap can take as it is: 8 bits per pixel, a size the installation accepts, and
// rows of the width rounded up to a multiple of 4 bytes.
bool UsableImage(const BITMAP* image) {
    if (!image || !image->bmBits || image->bmBitsPixel != 8 || image->bmWidth <= 0 || image->bmHeight <= 0)
        return false;
    const std::uint64_t stride = (static_cast<std::uint64_t>(image->bmWidth) + 3) / 4 * 4;
    if (static_cast<std::uint64_t>(image->bmWidthBytes) != stride)
        return false;
    QvtLinkConfig config{};
    QvtLinkGetConfig(&config);
    return stride * static_cast<std::uint64_t>(image->bmHeight) <= config.maxImageBytes;
}

} // namespace

int CVarnoluxDoc::GetQvtSensorImage() {
    CWaitCursor wait;
    try {
        QvtFetchConnection connection;
        if (!connection.Connected())
            return 0;
        const auto c = static_cast<size_t>(CurrentSensor);
        QVTSetUnits(QVT_UNITS_PIXELS);
        QvtStatus status{};
        if (QVTGetStatus(&status) != QVT_RESULT_OK)
            AfxMessageBox("Error getting status!", MB_OK | MB_ICONEXCLAMATION);

        QvtImageParams params{};
        params.Offset = static_cast<std::uint32_t>(SensorOffset[c]);
        params.Sensor = CurrentSensor;
        params.XScale = static_cast<std::uint32_t>(SensorSample[c]);
        params.YScale = static_cast<std::uint32_t>(SensorSample[c]);
        params.Gain = SensorGain[c];
        QVTSetImageParams(&params);

        BITMAP* received = nullptr;
        const int request = QVTGetImage(&received);
        QvtImagePtr image(received);
        if (request != QVT_RESULT_OK || !UsableImage(image.get())) {
            // The sensor keeps its bitmap.
            AfxMessageBox("Error getting image", MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        auto bitmap = std::make_unique<CDib>(image->bmWidth, image->bmHeight, 8);
        bitmap->CreateSection();
        bitmap->MakePalette();
        if (!bitmap->HasPixels() || bitmap->RowStride() != image->bmWidthBytes) {
            AfxMessageBox("Error getting image", MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        bitmap->SetBits(image->bmBits);
        image.reset();
        SetSensorBitmap(CurrentSensor, std::move(bitmap));

        ++CadRevision;
        InvalidateBitmapViews();
        // Every style's texture is drawn from the sensor image.
        for (int& stale : TextureStale)
            stale = 1;
        InvalidateCadViews();
        return 1;
    } catch (const CException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
