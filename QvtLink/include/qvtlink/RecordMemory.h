// Freeing of the buffers the commands hand out.
#ifndef QVTLINK_RECORDMEMORY_H
#define QVTLINK_RECORDMEMORY_H

#include <cstdint>

#include "qvtlink/QvtLink.h"

namespace qvtlink {

inline void FreeDefectList(QvtDefectRecord* list) {
    delete[] list;
}

inline void FreeImage(BITMAP* image) {
    if (image != nullptr) {
        delete[] static_cast<uint8_t*>(image->bmBits);
        image->bmBits = nullptr;
        delete image;
    }
}

inline void FreeRoiPixels(QvtRoi* roi) {
    if (roi != nullptr) {
        delete[] roi->Pixels;
        roi->Pixels = nullptr;
    }
}

} // namespace qvtlink

#endif
