// Readers of the data replies: each is called with the first reply line that is not a keyword line and
// reads the rest of its reply from the socket itself.
#ifndef QVTLINK_REPLYREADERS_H
#define QVTLINK_REPLYREADERS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qvtlink/BlockingSocket.h"
#include "qvtlink/QvtLink.h"

namespace qvtlink {

inline constexpr size_t kLineBufferSize = 1024;

struct ReaderLimits {
    int timeoutMs = 1000000;
    uint32_t maxDefects = 1000000;
    uint64_t maxImageBytes = uint64_t{256} << 20;
};

// Operator warnings of the readers (shown as plain message boxes).
using WarningSink = std::function<void(const char* text)>;

enum class ReaderEnd {
    ReplyComplete, // the reader read the reply's "OK\r\n" itself
    AwaitOk,       // the data are read; the reply's "OK\r\n" follows
    FramingLost    // the reply cannot be delimited; the connection must end
};

struct ReaderOutcome {
    ReaderEnd end;
    bool usable; // false: the command ends with result 2 once the reply is over
};

struct ImageReply {
    uint32_t cols = 0;
    uint32_t rows = 0;
    uint32_t bytesPerPix = 0;
    size_t stride = 0;
    std::unique_ptr<uint8_t[]> bits; // rows * stride bytes, bottom row first
};

struct RoiReply {
    QvtRoi fields{};                   // Pixels unused
    std::unique_ptr<uint8_t[]> pixels; // DimH rows of BitsPerLine bytes, bottom row first
};

// A converted defect list, allocated as the list handed to the application (freed with delete[]).
struct DefectList {
    size_t count = 0;
    std::unique_ptr<QvtDefectRecord[]> records;
};

struct DefectConversion {
    int units = QVT_UNITS_PIXELS;
    float dpiX = 0;
    float dpiY = 0;
};

ReaderOutcome ReadStatusReply(CHttpBlockingSocket& socket, const char* firstLine, const ReaderLimits& limits,
                              const WarningSink& warn, QvtStatus& out);
ReaderOutcome ReadDefectListReply(CHttpBlockingSocket& socket, const char* firstLine,
                                  const ReaderLimits& limits, const DefectConversion& conversion,
                                  DefectList& out);
ReaderOutcome ReadImageReply(CHttpBlockingSocket& socket, const char* firstLine, const ReaderLimits& limits,
                             const WarningSink& warn, ImageReply& out);
ReaderOutcome ReadRoiReply(CHttpBlockingSocket& socket, const char* firstLine, const ReaderLimits& limits,
                           const WarningSink& warn, RoiReply& out);

// Converts one raw defect (x, y, x extent, y extent, area) by the unit mode; false when the mode needs a
// resolution that is not a positive finite number.
bool ConvertDefect(const int32_t raw[5], const DefectConversion& conversion, QvtDefectRecord& out);

// Stride of an image row: bytes rounded up to a multiple of 4.
inline size_t ImageStride(size_t rowBytes) {
    return (rowBytes + 3) / 4 * 4;
}

} // namespace qvtlink

#endif
