#include "DibRows.h"

#include "imaging/Dib.h"

namespace ui::bitmap::view {
namespace {

// The colour table, padded with black to every index the pixels can hold.
QList<QRgb> Colours(const imaging::CDib& dib) {
    QList<QRgb> colours;
    const imaging::DibRgbQuad* table = dib.ColourTable();
    const int count = 1 << dib.BitCount();
    for (int i = 0; table != nullptr && i < dib.ColourCount() && i < count; ++i)
        colours.push_back(qRgb(table[i].red, table[i].green, table[i].blue));
    while (colours.size() < count)
        colours.push_back(qRgb(0, 0, 0));
    return colours;
}

bool IsGreyRamp(const QList<QRgb>& colours) {
    if (colours.size() != 256)
        return false;
    for (int i = 0; i < 256; ++i)
        if (colours[i] != qRgb(i, i, i))
            return false;
    return true;
}

} // namespace

QImage DibRows(const imaging::CDib& dib) {
    const int w = dib.Width();
    const int h = dib.Height();
    const uchar* bits = dib.Bits();
    if (bits == nullptr || w <= 0 || h <= 0 || dib.RowStride() <= 0 ||
        dib.BufferSize() < static_cast<size_t>(dib.RowStride()) * static_cast<size_t>(h))
        return {};
    const qsizetype stride = dib.RowStride();
    switch (dib.BitCount()) {
    case 8: {
        const QList<QRgb> colours = Colours(dib);
        if (IsGreyRamp(colours))
            return QImage(bits, w, h, stride, QImage::Format_Grayscale8);
        QImage image(bits, w, h, stride, QImage::Format_Indexed8);
        image.setColorTable(colours);
        return image;
    }
    case 24:
        return QImage(bits, w, h, stride, QImage::Format_BGR888);
    case 32:
        return QImage(bits, w, h, stride, QImage::Format_RGB32);
    case 1: {
        QImage image(bits, w, h, stride, QImage::Format_Mono);
        image.setColorTable(Colours(dib));
        return image;
    }
    case 4: {
        QImage image(w, h, QImage::Format_Indexed8);
        QList<QRgb> colours = Colours(dib);
        colours.resize(256, qRgb(0, 0, 0));
        image.setColorTable(colours);
        for (int y = 0; y < h; ++y) {
            const uchar* row = bits + static_cast<size_t>(y) * static_cast<size_t>(stride);
            uchar* out = image.scanLine(y);
            for (int x = 0; x < w; ++x)
                out[x] = (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
        }
        return image;
    }
    default:
        return {};
    }
}

} // namespace ui::bitmap::view
