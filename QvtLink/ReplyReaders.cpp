#include "qvtlink/ReplyReaders.h"

#include "numtext/CLocale.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <strings.h>

namespace qvtlink {
namespace {

// Header and status blocks longer than this are not replies of the inspection system.
constexpr unsigned kMaxHeaderLines = 256;

enum class FieldKind { U32, I32, F32 };

struct Field {
    const char* format;
    FieldKind kind;
    void* target;
};

// Where the number of the line starts when the line matches the literal text of the format before its
// conversion, scanf-style: a blank in the format matches any run of white space (none included), any
// other character itself; the white space before the number is skipped. Null when the line does not
// match.
const char* MatchKey(const char* line, const char* format) {
    for (; *format != '%'; ++format) {
        if (*format == '\0') {
            return nullptr;
        }
        if (std::isspace(static_cast<unsigned char>(*format))) {
            while (std::isspace(static_cast<unsigned char>(*line))) {
                ++line;
            }
        } else if (*line++ != *format) {
            return nullptr;
        }
    }
    while (std::isspace(static_cast<unsigned char>(*line))) {
        ++line;
    }
    return line;
}

enum class Conversion { None, Taken, OutOfRange };

// Converts the number at text as %d, %u or %f would, into the target only when the field's type holds
// it: a count or number beyond 32 bits (scanf's undefined case) or a value that is not a finite float
// is out of range; a negative number is out of range for an unsigned field.
Conversion Convert(const char* text, FieldKind kind, void* target) {
    char* end = nullptr;
    errno = 0;
    if (kind == FieldKind::F32) {
        const double value = numtext::Strtod(text, &end);
        if (end == text) {
            return Conversion::None;
        }
        if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
            return Conversion::OutOfRange;
        }
        *static_cast<float*>(target) = static_cast<float>(value);
        return Conversion::Taken;
    }
    const long long value = std::strtoll(text, &end, 10);
    if (end == text) {
        return Conversion::None;
    }
    const bool outOfRange =
        errno == ERANGE || (kind == FieldKind::I32 ? value < INT32_MIN || value > INT32_MAX
                                                   : value < 0 || value > static_cast<long long>(UINT32_MAX));
    if (outOfRange) {
        return Conversion::OutOfRange;
    }
    if (kind == FieldKind::I32) {
        *static_cast<int32_t*>(target) = static_cast<int32_t>(value);
    } else {
        *static_cast<uint32_t*>(target) = static_cast<uint32_t>(value);
    }
    return Conversion::Taken;
}

struct HeaderState {
    unsigned converted = 0;
    uint32_t seen = 0;       // one bit per table entry
    bool outOfRange = false; // a key's value did not fit its field
};

enum class LineRule { Taken, Unrecognised, OutOfRange };

// Tries the line against the formats in table order; the first that converts its value takes it. A
// value that its field cannot hold makes the reply malformed.
LineRule ApplyHeaderRule(const char* line, const Field* table, size_t entries, HeaderState& state) {
    for (size_t i = 0; i < entries; ++i) {
        const Field& f = table[i];
        const char* number = MatchKey(line, f.format);
        if (number == nullptr) {
            continue;
        }
        switch (Convert(number, f.kind, f.target)) {
        case Conversion::None:
            continue;
        case Conversion::OutOfRange:
            state.outOfRange = true;
            return LineRule::OutOfRange;
        case Conversion::Taken:
            ++state.converted;
            state.seen |= 1u << i;
            return LineRule::Taken;
        }
    }
    return LineRule::Unrecognised;
}

// A line of a text block holds no bytes below blank other than tab, CR and LF, and no NUL.
bool IsTextLine(const char* line, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

void Warn(const WarningSink& warn, const char* format, const char* line) {
    if (!warn) {
        return;
    }
    char text[kLineBufferSize + 128];
    std::snprintf(text, sizeof text, format, line);
    warn(text);
}

void WarnCount(const WarningSink& warn, const char* format, unsigned expected, unsigned converted) {
    if (!warn) {
        return;
    }
    char text[256];
    std::snprintf(text, sizeof text, format, expected, converted);
    warn(text);
}

// Reads and drops count bytes; false when the peer closed first.
bool SkipBytes(CHttpBlockingSocket& socket, uint64_t count, int timeoutMs) {
    static constexpr size_t kChunk = 64 * 1024;
    std::unique_ptr<char[]> sink(new char[kChunk]);
    while (count > 0) {
        size_t want = count < kChunk ? static_cast<size_t>(count) : kChunk;
        if (socket.ReadBlock(sink.get(), want, timeoutMs) != want) {
            return false;
        }
        count -= want;
    }
    return true;
}

// Reads rows of rowBytes into buffer bottom-up (the first row received is the last of the buffer), rows
// stride bytes apart; the padding of every row is zeroed. Rows are received straight into place, many per
// receive. False when the peer closed first.
bool ReadRowsBottomUp(CHttpBlockingSocket& socket, uint8_t* buffer, size_t rows, size_t rowBytes,
                      size_t stride, int timeoutMs) {
    static constexpr size_t kRowsPerRead = 1024;
    if (rowBytes == 0) {
        return true;
    }
    std::vector<iovec> parts;
    parts.reserve(std::min(rows, kRowsPerRead));
    for (size_t i = 0; i < rows;) {
        parts.clear();
        size_t bytes = 0;
        for (; i < rows && parts.size() < kRowsPerRead; ++i) {
            uint8_t* row = buffer + (rows - 1 - i) * stride;
            if (stride > rowBytes) {
                std::memset(row + rowBytes, 0, stride - rowBytes);
            }
            parts.push_back({row, rowBytes});
            bytes += rowBytes;
        }
        if (socket.ReadVector(parts.data(), parts.size(), timeoutMs) != bytes) {
            return false;
        }
    }
    return true;
}

enum class HeaderEnd { Complete, EndedByOk, Lost };

// Reads a header of `entries` fields starting at firstLine, as the image and region readers do.
HeaderEnd ReadHeader(CHttpBlockingSocket& socket, const char* firstLine, const ReaderLimits& limits,
                     const WarningSink& warn, const Field* table, size_t entries, const char* unrecognised,
                     const char* tooFew) {
    char line[kLineBufferSize];
    std::snprintf(line, sizeof line, "%s", firstLine);
    HeaderState state;
    for (unsigned lines = 1;; ++lines) {
        const LineRule rule = ApplyHeaderRule(line, table, entries, state);
        if (rule == LineRule::OutOfRange) {
            return HeaderEnd::Lost; // sizes that cannot be trusted: the binary part cannot be delimited
        }
        if (rule == LineRule::Unrecognised) {
            Warn(warn, unrecognised, line);
            WarnCount(warn, tooFew, static_cast<unsigned>(entries), state.converted);
            return HeaderEnd::Lost;
        }
        if (state.converted >= entries) {
            // A key given twice may leave another one unset: then the row size is unknown.
            return state.seen == (1u << entries) - 1 ? HeaderEnd::Complete : HeaderEnd::Lost;
        }
        if (lines >= kMaxHeaderLines) {
            return HeaderEnd::Lost;
        }
        size_t n = socket.ReadHeaderLine(line, sizeof line, limits.timeoutMs);
        if (std::strcmp(line, "OK\r\n") == 0) {
            WarnCount(warn, tooFew, static_cast<unsigned>(entries), state.converted);
            return HeaderEnd::EndedByOk;
        }
        if (!IsTextLine(line, n)) {
            return HeaderEnd::Lost;
        }
    }
}

bool ParseCountHeader(const char* line, long long& count) {
    const char* p = line;
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    const char* word = p;
    size_t wordLength = 0;
    while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p)) && wordLength < 99) {
        ++p;
        ++wordLength;
    }
    if (wordLength != 7 || strncasecmp(word, "Number:", 7) != 0) {
        return false;
    }
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        if (value > (std::numeric_limits<long long>::max() - 9) / 10) {
            return false;
        }
        value = value * 10 + (*p - '0');
    }
    count = negative ? -value : value;
    return true;
}

int32_t LoadLe32(const uint8_t* p) {
    uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return static_cast<int32_t>(v);
}

static_assert(sizeof(QvtDefectRecord) == 20, "a converted defect takes the place of its raw record");

} // namespace

bool ConvertDefect(const int32_t raw[5], const DefectConversion& c, QvtDefectRecord& out) {
    if (c.units == QVT_UNITS_PIXELS) {
        out = {static_cast<float>(raw[0]), static_cast<float>(raw[1]), static_cast<float>(raw[2]),
               static_cast<float>(raw[3]), static_cast<float>(raw[4])};
        return true;
    }
    double dx = c.dpiX;
    double dy = c.dpiY;
    if (!(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy)) {
        return false;
    }
    double x = raw[0] / dx, y = raw[1] / dy, xe = raw[2] / dx, ye = raw[3] / dy;
    double area = raw[4] / dx / dy;
    if (c.units == QVT_UNITS_MILLIMETRES) {
        x *= 25.4;
        y *= 25.4;
        xe *= 25.4;
        ye *= 25.4;
        area *= 645.16;
    }
    out = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(xe), static_cast<float>(ye),
           static_cast<float>(area)};
    return true;
}

ReaderOutcome ReadStatusReply(CHttpBlockingSocket& socket, const char* firstLine, const ReaderLimits& limits,
                              const WarningSink& warn, QvtStatus& out) {
    QvtStatus work{};
    const Field table[] = {
        {"QVTVersion: %u", FieldKind::U32, &work.QVTVersion},
        {"Init: %d", FieldKind::I32, &work.Init},
        {"Scanning: %d", FieldKind::I32, &work.Scanning},
        {"Armed: %d", FieldKind::I32, &work.Armed},
        {"Run#: %d", FieldKind::I32, &work.RunNumber},
        {"Lines: %d", FieldKind::I32, &work.Lines},
        {"DPIx: %f", FieldKind::F32, &work.DPIx},
        {"DPIy: %f", FieldKind::F32, &work.DPIy},
        {"LineSpeed: %f", FieldKind::F32, &work.LineSpeed},
        {"ScanRate: %d", FieldKind::I32, &work.ScanRate},
    };
    constexpr unsigned kEntries = sizeof table / sizeof table[0];
    char line[kLineBufferSize];
    std::snprintf(line, sizeof line, "%s", firstLine);
    HeaderState state;
    for (unsigned lines = 1;; ++lines) {
        switch (ApplyHeaderRule(line, table, kEntries, state)) {
        case LineRule::Unrecognised:
            Warn(warn, "WARNING:  QCommGetStatus unrecognized string:\n\n\t%s\n", line);
            break;
        case LineRule::OutOfRange:
            Warn(warn, "WARNING:  QCommGetStatus value out of range:\n\n\t%s\n", line);
            break;
        case LineRule::Taken:
            break;
        }
        if (lines >= kMaxHeaderLines) {
            return {ReaderEnd::FramingLost, false};
        }
        size_t n = socket.ReadHeaderLine(line, sizeof line, limits.timeoutMs);
        if (std::strcmp(line, "OK\r\n") == 0) {
            break;
        }
        if (!IsTextLine(line, n)) {
            return {ReaderEnd::FramingLost, false};
        }
    }
    if (state.outOfRange) {
        return {ReaderEnd::ReplyComplete, false}; // a malformed reply: the caller's record stays as it was
    }
    if (state.converted != kEntries) {
        WarnCount(
            warn,
            "WARNING:  QCommGetStatus did not convert every reply string:\n\n\tExpected=%u, Converted=%u\n",
            kEntries, state.converted);
    }
    out = work;
    return {ReaderEnd::ReplyComplete, true};
}

ReaderOutcome ReadDefectListReply(CHttpBlockingSocket& socket, const char* firstLine,
                                  const ReaderLimits& limits, const DefectConversion& conversion,
                                  DefectList& out) {
    out = DefectList{};
    long long count = 0;
    if (!ParseCountHeader(firstLine, count) || count < 0 ||
        static_cast<uint64_t>(count) > limits.maxDefects) {
        return {ReaderEnd::FramingLost, false};
    }
    const size_t n = static_cast<size_t>(count);
    if (n == 0) {
        return {ReaderEnd::AwaitOk, true};
    }
    constexpr size_t kRecordBytes = 20;
    // The raw records are received into the list itself and converted in place, each record taking the
    // place of its own raw bytes.
    std::unique_ptr<QvtDefectRecord[]> records(new (std::nothrow) QvtDefectRecord[n]);
    if (!records) {
        bool ok = SkipBytes(socket, uint64_t{n} * kRecordBytes, limits.timeoutMs);
        return {ok ? ReaderEnd::AwaitOk : ReaderEnd::FramingLost, false};
    }
    auto* bytes = reinterpret_cast<uint8_t*>(records.get());
    if (socket.ReadBlock(bytes, n * kRecordBytes, limits.timeoutMs) != n * kRecordBytes) {
        return {ReaderEnd::FramingLost, false};
    }
    if (conversion.units == QVT_UNITS_PIXELS) {
        // Pixels: each field becomes the float of its integer, in place.
        for (size_t k = 0; k < n * 5; ++k) {
            const float value = static_cast<float>(LoadLe32(bytes + 4 * k));
            std::memcpy(bytes + 4 * k, &value, sizeof value);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            uint8_t* record = bytes + i * kRecordBytes;
            int32_t fields[5];
            for (int k = 0; k < 5; ++k) {
                fields[k] = LoadLe32(record + 4 * k);
            }
            QvtDefectRecord converted;
            if (!ConvertDefect(fields, conversion, converted)) {
                return {ReaderEnd::AwaitOk, false};
            }
            std::memcpy(record, &converted, kRecordBytes);
        }
    }
    out.count = n;
    out.records = std::move(records);
    return {ReaderEnd::AwaitOk, true};
}

ReaderOutcome ReadImageReply(CHttpBlockingSocket& socket, const char* firstLine, const ReaderLimits& limits,
                             const WarningSink& warn, ImageReply& out) {
    uint32_t cols = 0, rows = 0, bytesPerPix = 0;
    const Field table[] = {
        {"Cols:  %u", FieldKind::U32, &cols},
        {"Rows:  %u", FieldKind::U32, &rows},
        {"BytesPerPix:  %u", FieldKind::U32, &bytesPerPix},
    };
    HeaderEnd end = ReadHeader(
        socket, firstLine, limits, warn, table, 3, "WARNING:  QCommGetImage unrecognized string:\n\n\t%s\n",
        "WARNING:  QCommGetImage did not convert every reply string:\n\n\tExpected=%u, "
        "Converted=%u\n");
    if (end == HeaderEnd::EndedByOk) {
        return {ReaderEnd::ReplyComplete, false};
    }
    if (end == HeaderEnd::Lost) {
        return {ReaderEnd::FramingLost, false};
    }
    // Sizes in 64 bits: each factor is below 2^32.
    const uint64_t rowBytes = uint64_t{cols} * bytesPerPix;
    const uint64_t wireBytes = rowBytes * rows; // below 2^64 only when rowBytes is bounded first
    if (rowBytes > limits.maxImageBytes || (rows != 0 && rowBytes > limits.maxImageBytes / rows) ||
        wireBytes > limits.maxImageBytes) {
        return {ReaderEnd::FramingLost, false};
    }
    const uint64_t stride = ImageStride(rowBytes);
    // An image without pixels is framed (nothing follows) but unusable.
    const bool usableFormat = wireBytes > 0 && bytesPerPix >= 1 && bytesPerPix <= 4 && cols <= INT32_MAX &&
                              rows <= INT32_MAX && stride <= INT32_MAX &&
                              (rows == 0 || stride <= limits.maxImageBytes / rows);
    std::unique_ptr<uint8_t[]> bits;
    if (usableFormat) {
        bits.reset(new (std::nothrow) uint8_t[rows * stride]);
    }
    if (!bits) {
        bool ok = SkipBytes(socket, wireBytes, limits.timeoutMs);
        return {ok ? ReaderEnd::AwaitOk : ReaderEnd::FramingLost, false};
    }
    if (!ReadRowsBottomUp(socket, bits.get(), rows, rowBytes, stride, limits.timeoutMs)) {
        return {ReaderEnd::FramingLost, false};
    }
    out.cols = cols;
    out.rows = rows;
    out.bytesPerPix = bytesPerPix;
    out.stride = stride;
    out.bits = std::move(bits);
    return {ReaderEnd::AwaitOk, true};
}

ReaderOutcome ReadRoiReply(CHttpBlockingSocket& socket, const char* firstLine, const ReaderLimits& limits,
                           const WarningSink& warn, RoiReply& out) {
    QvtRoi work{};
    const Field table[] = {
        {"Sensor:  %u", FieldKind::U32, &work.Sensor},
        {"OffsetX:  %u", FieldKind::U32, &work.OffsetX},
        {"OffsetY:  %u", FieldKind::U32, &work.OffsetY},
        {"DimW:  %u", FieldKind::U32, &work.DimW},
        {"DimH:  %u", FieldKind::U32, &work.DimH},
        {"BitsPerPix:  %u", FieldKind::U32, &work.BitsPerPix},
        {"BytesPerPix:  %u", FieldKind::U32, &work.BytesPerPix},
        {"BitsPerLine:  %u", FieldKind::U32, &work.BitsPerLine},
    };
    HeaderEnd end = ReadHeader(
        socket, firstLine, limits, warn, table, 8, "WARNING:  QCommGetImageROI unrecognized string:\n\n\t%s",
        "WARNING:  QCommGetImageROI did not convert every reply string:\n\n\tExpected=%u, "
        "Converted=%u\n");
    if (end == HeaderEnd::EndedByOk) {
        return {ReaderEnd::ReplyComplete, false};
    }
    if (end == HeaderEnd::Lost) {
        return {ReaderEnd::FramingLost, false};
    }
    const uint64_t lineBytes = work.BitsPerLine;
    const uint64_t wireBytes = lineBytes * work.DimH; // both below 2^32
    if (wireBytes > limits.maxImageBytes) {
        return {ReaderEnd::FramingLost, false};
    }
    const bool supported =
        (work.BitsPerPix == 8 && work.BytesPerPix == 1) || (work.BitsPerPix == 12 && work.BytesPerPix == 2);
    // Rows shorter than DimW pixels would let readers of the record run past each row.
    const bool consistent = lineBytes >= uint64_t{work.DimW} * work.BytesPerPix && wireBytes > 0;
    std::unique_ptr<uint8_t[]> pixels;
    if (supported && consistent) {
        pixels.reset(new (std::nothrow) uint8_t[wireBytes]);
    }
    if (!pixels) {
        bool ok = SkipBytes(socket, wireBytes, limits.timeoutMs);
        return {ok ? ReaderEnd::AwaitOk : ReaderEnd::FramingLost, false};
    }
    if (!ReadRowsBottomUp(socket, pixels.get(), work.DimH, lineBytes, lineBytes, limits.timeoutMs)) {
        return {ReaderEnd::FramingLost, false};
    }
    work.Pixels = nullptr;
    out.fields = work;
    out.pixels = std::move(pixels);
    return {ReaderEnd::AwaitOk, true};
}

} // namespace qvtlink
