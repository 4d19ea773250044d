// Region-of-interest fetch from the inspection system into an Image16.

#include "imaging/DatSample.h"
#include "imaging/FiducialImage.h"
#include "qvtlink/QvtLink.h"

#include <mutex>

namespace imaging {
namespace {

std::mutex connectMutex;
QvtConnectFunc connectStep;

bool Connect(bool* opened) {
    QvtConnectFunc step;
    {
        std::lock_guard lock(connectMutex);
        step = connectStep;
    }
    *opened = false;
    if (step)
        return step(opened);
    return QVTIsConnected() != 0;
}

} // namespace

void SetQvtConnect(QvtConnectFunc connect) {
    std::lock_guard lock(connectMutex);
    connectStep = std::move(connect);
}

int Image16::GetQvtRoiImage(int left, int top, int right, int bottom, int sensor) {
    bool opened = false;
    if (!Connect(&opened))
        return 0;
    QvtRoi roi{};
    roi.Sensor = static_cast<uint32_t>(sensor);
    roi.OffsetX = static_cast<uint32_t>(left + 1);
    roi.OffsetY = static_cast<uint32_t>(top + 1);
    roi.DimW = static_cast<uint32_t>(right - left - 1);
    roi.DimH = static_cast<uint32_t>(bottom - top - 1);
    roi.BitsPerPix = 12;
    roi.BytesPerPix = 2;
    roi.BitsPerLine = roi.DimW * 2;
    int ok = 0;
    if (right - left - 1 > 0 && bottom - top - 1 > 0 && QVTGetImageROI(&roi) == 0 && roi.Pixels) {
        // The reply must cover this image: its rows hold at least width samples and there are at least
        // height rows of them.
        if (roi.DimH >= static_cast<uint32_t>(height) &&
            roi.BitsPerLine >= 2u * static_cast<uint32_t>(width)) {
            const uint8_t* pixels = roi.Pixels;
            for (int i = 0; i < width; ++i)
                for (int j = 0; j < height; ++j) {
                    const uint8_t* word =
                        pixels + static_cast<size_t>(j) * roi.BitsPerLine + 2 * static_cast<size_t>(i);
                    At(i, j) = DecodeDatSample(static_cast<unsigned short>(word[0] | (word[1] << 8)));
                }
            ok = 1;
        }
        QVTDeleteImageROI(&roi);
    }
    if (opened)
        QVTClose();
    return ok;
}

} // namespace imaging
