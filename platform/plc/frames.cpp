#include "plc/frames.h"

#include <cstring>

namespace plc {

namespace {

void Put8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, uint16_t(v));
    Put16(out, uint16_t(v >> 16));
}

// Reads little-endian fields; every read past the end sets failed and yields 0.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint8_t U8() {
        if (pos_ + 1 > bytes_.size())
            return Fail();
        return bytes_[pos_++];
    }
    uint16_t U16() {
        const uint16_t lo = U8();
        return uint16_t(lo | U8() << 8);
    }
    uint32_t U32() {
        const uint32_t lo = U16();
        return lo | uint32_t(U16()) << 16;
    }
    std::span<const uint8_t> Take(size_t n) {
        if (pos_ + n > bytes_.size()) {
            failed_ = true;
            pos_ = bytes_.size();
            return {};
        }
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    size_t Left() const { return bytes_.size() - pos_; }
    bool Failed() const { return failed_; }

private:
    uint8_t Fail() {
        failed_ = true;
        return 0;
    }
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Address fields: one byte below 255, else 0xFF and a 16-bit value.
void PutField(std::vector<uint8_t>& out, uint16_t v) {
    if (v < 0xFF) {
        Put8(out, uint8_t(v));
    } else {
        Put8(out, 0xFF);
        Put16(out, v);
    }
}
uint16_t Field(Reader& r) {
    const uint8_t b = r.U8();
    return b == 0xFF ? r.U16() : b;
}

void PutRequestor(std::vector<uint8_t>& out, const RequestorId& id) {
    Put8(out, 7);
    Put16(out, id.vendor);
    Put32(out, id.serial);
}
bool ReadRequestor(Reader& r, RequestorId* id) {
    const uint8_t length = r.U8();
    if (length < 7)
        return false;
    id->vendor = r.U16();
    id->serial = r.U32();
    r.Take(length - 7u);
    return !r.Failed();
}

std::vector<uint8_t> WrapCpf(const std::vector<uint8_t>& cip) {
    std::vector<uint8_t> out;
    Put32(out, 0); // interface handle: CIP
    Put16(out, 5); // timeout, seconds
    Put16(out, 2); // item count
    Put16(out, kNullAddressItem);
    Put16(out, 0);
    Put16(out, kUnconnectedDataItem);
    Put16(out, uint16_t(cip.size()));
    out.insert(out.end(), cip.begin(), cip.end());
    return out;
}

// The unconnected data item of a SendRRData body.
std::optional<std::span<const uint8_t>> UnwrapCpf(std::span<const uint8_t> body) {
    Reader r(body);
    r.U32();
    r.U16();
    const uint16_t items = r.U16();
    for (uint16_t i = 0; i < items && !r.Failed(); ++i) {
        const uint16_t type = r.U16();
        const uint16_t length = r.U16();
        auto data = r.Take(length);
        if (!r.Failed() && type == kUnconnectedDataItem)
            return data;
    }
    return std::nullopt;
}

} // namespace

void AppendHeader(std::vector<uint8_t>& out, const Header& h) {
    Put16(out, h.command);
    Put16(out, h.length);
    Put32(out, h.session);
    Put32(out, h.status);
    out.insert(out.end(), h.context.begin(), h.context.end());
    Put32(out, h.options);
}

Header ParseHeader(std::span<const uint8_t, kHeaderSize> bytes) {
    Reader r(bytes);
    Header h;
    h.command = r.U16();
    h.length = r.U16();
    h.session = r.U32();
    h.status = r.U32();
    auto context = r.Take(8);
    std::memcpy(h.context.data(), context.data(), 8);
    h.options = r.U32();
    return h;
}

std::vector<uint8_t> Frame(Header h, std::span<const uint8_t> body) {
    h.length = uint16_t(body.size());
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + body.size());
    AppendHeader(out, h);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> RegisterSessionBody() {
    std::vector<uint8_t> out;
    Put16(out, 1);
    Put16(out, 0);
    return out;
}

std::vector<uint8_t> PcccRequestBody(const PcccRequest& q) {
    std::vector<uint8_t> cip;
    Put8(cip, kExecutePccc);
    Put8(cip, 2); // path size in words
    Put8(cip, 0x20);
    Put8(cip, kPcccObjectClass);
    Put8(cip, 0x24);
    Put8(cip, 0x01);
    PutRequestor(cip, q.requestor);
    Put8(cip, q.command);
    Put8(cip, q.status);
    Put16(cip, q.tns);
    Put8(cip, q.function);
    Put8(cip, q.byteCount);
    PutField(cip, q.address.file);
    Put8(cip, kIntegerFileType);
    PutField(cip, q.address.element);
    PutField(cip, q.address.subElement);
    for (int16_t w : q.words)
        Put16(cip, uint16_t(w));
    return WrapCpf(cip);
}

std::optional<PcccRequest> ParsePcccRequestBody(std::span<const uint8_t> body) {
    const auto cip = UnwrapCpf(body);
    if (!cip)
        return std::nullopt;
    Reader r(*cip);
    if (r.U8() != kExecutePccc)
        return std::nullopt;
    const uint8_t pathWords = r.U8();
    const auto path = r.Take(pathWords * 2u);
    if (r.Failed() || pathWords != 2 || path[0] != 0x20 || path[1] != kPcccObjectClass)
        return std::nullopt;
    PcccRequest q;
    if (!ReadRequestor(r, &q.requestor))
        return std::nullopt;
    q.command = r.U8();
    q.status = r.U8();
    q.tns = r.U16();
    q.function = r.U8();
    q.byteCount = r.U8();
    q.address.file = Field(r);
    const uint8_t type = r.U8();
    q.address.element = Field(r);
    q.address.subElement = Field(r);
    if (r.Failed() || type != kIntegerFileType || q.byteCount % 2 != 0)
        return std::nullopt;
    if (q.function == kTypedWrite) {
        if (r.Left() < q.byteCount)
            return std::nullopt;
        for (int i = 0; i < q.byteCount / 2; ++i)
            q.words.push_back(int16_t(r.U16()));
    }
    return q;
}

std::vector<uint8_t> PcccReplyBody(const PcccReply& p) {
    std::vector<uint8_t> cip;
    Put8(cip, kExecutePccc | kReplyFlag);
    Put8(cip, 0);
    Put8(cip, p.cipStatus);
    Put8(cip, 0); // no additional status
    if (p.cipStatus == 0) {
        PutRequestor(cip, p.requestor);
        Put8(cip, kPcccCommand | kPcccReplyBit);
        Put8(cip, p.status);
        Put16(cip, p.tns);
        if (p.status == kExtendedStatus)
            Put8(cip, p.extStatus);
        if (p.status == 0)
            for (int16_t w : p.words)
                Put16(cip, uint16_t(w));
    }
    return WrapCpf(cip);
}

std::optional<PcccReply> ParsePcccReplyBody(std::span<const uint8_t> body) {
    const auto cip = UnwrapCpf(body);
    if (!cip)
        return std::nullopt;
    Reader r(*cip);
    if (r.U8() != (kExecutePccc | kReplyFlag))
        return std::nullopt;
    r.U8();
    PcccReply p;
    p.cipStatus = r.U8();
    const uint8_t additionalWords = r.U8();
    r.Take(additionalWords * 2u);
    if (r.Failed())
        return std::nullopt;
    if (p.cipStatus != 0)
        return p;
    if (!ReadRequestor(r, &p.requestor))
        return std::nullopt;
    const uint8_t command = r.U8();
    p.status = r.U8();
    p.tns = r.U16();
    if (r.Failed() || command != (kPcccCommand | kPcccReplyBit))
        return std::nullopt;
    if (p.status == kExtendedStatus)
        p.extStatus = r.U8();
    if (p.status == 0) {
        if (r.Left() % 2 != 0)
            return std::nullopt;
        while (r.Left() >= 2)
            p.words.push_back(int16_t(r.U16()));
    }
    if (r.Failed())
        return std::nullopt;
    return p;
}

} // namespace plc
