// BMP file reading and writing of CDib.

#include "Message.h"
#include "imaging/ByteStream.h"
#include "imaging/Dib.h"

#include "afx/CFile.h"
#include "afx/Exceptions.h"

#include <algorithm>

namespace imaging {
namespace {

constexpr const char* kReadBmpMessage = "ReadSection error";
constexpr const char* kReadStreamMessage = "CDib:  Read error.  Cant read BMP data from the file.";
constexpr const char* kWriteMessage = "CDib: write error wile writing BMP data to a file.";

// Largest header block (info header, colour table and any gap before the pixels) a file may declare.
constexpr uint32_t kMaxHeaderBlock = 1u << 20;
constexpr uint32_t kMaxColours = 1u << 16;

void Refuse(const char* title, const char* reason) {
    ShowMessage(std::string(title) + "\n\n" + reason);
}

DibInfoHeader ParseInfoHeader(const uint8_t* p) {
    DibInfoHeader h;
    h.size = GetLe32(p);
    h.width = static_cast<int32_t>(GetLe32(p + 4));
    h.height = static_cast<int32_t>(GetLe32(p + 8));
    h.planes = GetLe16(p + 12);
    h.bitCount = GetLe16(p + 14);
    h.compression = GetLe32(p + 16);
    h.sizeImage = GetLe32(p + 20);
    h.xPelsPerMeter = static_cast<int32_t>(GetLe32(p + 24));
    h.yPelsPerMeter = static_cast<int32_t>(GetLe32(p + 28));
    h.clrUsed = GetLe32(p + 32);
    h.clrImportant = GetLe32(p + 36);
    return h;
}

void PutInfoHeader(uint8_t* p, const DibInfoHeader& h) {
    PutLe32(p, h.size);
    PutLe32(p + 4, static_cast<uint32_t>(h.width));
    PutLe32(p + 8, static_cast<uint32_t>(h.height));
    PutLe16(p + 12, h.planes);
    PutLe16(p + 14, h.bitCount);
    PutLe32(p + 16, h.compression);
    PutLe32(p + 20, h.sizeImage);
    PutLe32(p + 24, static_cast<uint32_t>(h.xPelsPerMeter));
    PutLe32(p + 28, static_cast<uint32_t>(h.yPelsPerMeter));
    PutLe32(p + 32, h.clrUsed);
    PutLe32(p + 36, h.clrImportant);
}

bool SupportedBitCount(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

int CDib::ReadBmpImpl(ByteSource& file, bool refuseCompressed) {
    const Writing writing(*this);
    const char* title = refuseCompressed ? kReadBmpMessage : kReadStreamMessage;
    Empty();

    uint8_t fileHeader[kBmpFileHeaderSize];
    if (file.Read(fileHeader, sizeof fileHeader) != sizeof fileHeader) {
        Refuse(title, "The file is shorter than a bitmap file header.");
        return 0;
    }
    if (GetLe16(fileHeader) != kBmpFileType) {
        Refuse(title, "The file is not a bitmap (no \"BM\" signature).");
        return 0;
    }
    const uint32_t offBits = GetLe32(fileHeader + 10);
    if (offBits < kBmpFileHeaderSize + kBmpInfoHeaderSize || offBits - kBmpFileHeaderSize > kMaxHeaderBlock ||
        offBits - kBmpFileHeaderSize > file.Remaining()) {
        Refuse(title, "The bitmap's pixel offset does not fit the file.");
        return 0;
    }
    const uint32_t blockSize = offBits - kBmpFileHeaderSize;
    std::vector<uint8_t> block(blockSize);
    if (file.Read(block.data(), blockSize) != blockSize) {
        Refuse(title, "The file ends inside the bitmap header.");
        return 0;
    }
    const DibInfoHeader h = ParseInfoHeader(block.data());
    if (refuseCompressed && h.compression != 0) {
        Refuse(title, "Compressed bitmaps are not supported.");
        return 0;
    }
    if (h.size != kBmpInfoHeaderSize) {
        Refuse(title, "The bitmap's info header is not a 40-byte header.");
        return 0;
    }
    if (h.width <= 0 || h.height <= 0 || !SupportedBitCount(h.bitCount)) {
        Refuse(title, "The bitmap's size or pixel depth is not supported.");
        return 0;
    }
    hasHeader_ = true;
    header_ = h;
    if (!ComputeLayout()) {
        Empty();
        Refuse(title, "The bitmap is too large.");
        return 0;
    }
    const uint64_t rowBytes = static_cast<uint64_t>(rowStride_) * static_cast<uint64_t>(h.height);
    if (imageSize_ < rowBytes) {
        Empty();
        Refuse(title, "The bitmap's image size is smaller than its rows.");
        return 0;
    }
    SetColourCount(h.bitCount);
    if (static_cast<uint32_t>(colourCount_) > kMaxColours ||
        static_cast<uint64_t>(colourCount_) * 4 > blockSize - kBmpInfoHeaderSize) {
        Empty();
        Refuse(title, "The bitmap's colour table does not fit its header.");
        return 0;
    }
    colours_.resize(static_cast<size_t>(colourCount_));
    for (int i = 0; i < colourCount_; ++i) {
        const uint8_t* q = block.data() + kBmpInfoHeaderSize + 4 * static_cast<size_t>(i);
        colours_[static_cast<size_t>(i)] = {q[0], q[1], q[2], q[3]};
    }
    MakePalette();
    if (imageSize_ > file.Remaining()) {
        Empty();
        Refuse(title, "The file ends before the bitmap's pixel data.");
        return 0;
    }
    AllocatePixels(imageSize_ == 0); // else the read fills every byte
    if (file.Read(bits_, imageSize_) != imageSize_) {
        Empty();
        Refuse(title, "The file ends before the bitmap's pixel data.");
        return 0;
    }
    drawSize = {h.width, h.height};
    return 1;
}

int CDib::ReadBmp(ByteSource& file) {
    return ReadBmpImpl(file, true);
}

int CDib::ReadBmpStream(ByteSource& file) {
    return ReadBmpImpl(file, false);
}

int CDib::WriteBmp(ByteSink& file) const {
    if (!hasHeader_ || !bits_) {
        Refuse(kWriteMessage, "The bitmap holds no pixels.");
        return 0;
    }
    const size_t colourBytes = 4 * static_cast<size_t>(colourCount_);
    std::vector<uint8_t> head(kBmpFileHeaderSize + kBmpInfoHeaderSize + colourBytes);
    PutLe16(head.data(), kBmpFileType);
    PutLe32(head.data() + 2, 0);
    PutLe16(head.data() + 6, 0);
    PutLe16(head.data() + 8, 0);
    PutLe32(head.data() + 10, static_cast<uint32_t>(kBmpFileHeaderSize + kBmpInfoHeaderSize + colourBytes));
    PutInfoHeader(head.data() + kBmpFileHeaderSize, header_);
    for (int i = 0; i < colourCount_; ++i) {
        uint8_t* q = head.data() + kBmpFileHeaderSize + kBmpInfoHeaderSize + 4 * static_cast<size_t>(i);
        const DibRgbQuad& c = colours_[static_cast<size_t>(i)];
        q[0] = c.blue;
        q[1] = c.green;
        q[2] = c.red;
        q[3] = c.reserved;
    }
    if (!file.Write(head.data(), head.size()) || !file.Write(bits_, imageSize_)) {
        Refuse(kWriteMessage, "The file could not be written.");
        return 0;
    }
    return 1;
}

namespace {

// A CFile as a byte source; file exceptions pass through.
class CFileSource final : public ByteSource {
public:
    explicit CFileSource(CFile* f) : f_(f) {}
    size_t Read(void* buffer, size_t n) override {
        auto* p = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        while (done < n) {
            const UINT want = static_cast<UINT>(std::min<size_t>(n - done, 1u << 30));
            const UINT got = f_->Read(p + done, want);
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }
    uint64_t Remaining() override {
        const uint64_t length = f_->GetLength();
        const uint64_t position = f_->GetPosition();
        return length > position ? length - position : 0;
    }

private:
    CFile* f_;
};

class CFileSink final : public ByteSink {
public:
    explicit CFileSink(CFile* f) : f_(f) {}
    bool Write(const void* data, size_t n) override {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t done = 0; done < n;) {
            const UINT count = static_cast<UINT>(std::min<size_t>(n - done, 1u << 30));
            f_->Write(p + done, count);
            done += count;
        }
        return true;
    }

private:
    CFile* f_;
};

} // namespace

int CDib::ReadBmp(CFile* file) {
    try {
        CFileSource source(file);
        return ReadBmp(source);
    } catch (const CException& e) {
        Empty();
        Refuse(kReadBmpMessage, e.GetErrorMessage());
        return 0;
    }
}

int CDib::ReadBmpStream(CFile* file) {
    try {
        CFileSource source(file);
        return ReadBmpStream(source);
    } catch (const CException& e) {
        Empty();
        Refuse(kReadStreamMessage, e.GetErrorMessage());
        return 0;
    }
}

int CDib::WriteBmp(CFile* file) const {
    try {
        CFileSink sink(file);
        return WriteBmp(sink);
    } catch (const CException& e) {
        Refuse(kWriteMessage, e.GetErrorMessage());
        return 0;
    }
}

} // namespace imaging
