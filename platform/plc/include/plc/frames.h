// PCCC over EtherNet/IP: the encapsulation frames, the CIP "Execute PCCC" request to the PCCC object and
// the typed logical read and write of integer-file words. Shared by the client and the simulator.
#pragma once

#include "plc/data_address.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace plc {

constexpr uint16_t kDefaultPort = 44818;

// Encapsulation commands.
constexpr uint16_t kRegisterSession = 0x0065;
constexpr uint16_t kUnregisterSession = 0x0066;
constexpr uint16_t kSendRRData = 0x006F;
constexpr size_t kHeaderSize = 24;

// Common packet format item types.
constexpr uint16_t kNullAddressItem = 0x0000;
constexpr uint16_t kUnconnectedDataItem = 0x00B2;

// CIP.
constexpr uint8_t kExecutePccc = 0x4B;
constexpr uint8_t kPcccObjectClass = 0x67;
constexpr uint8_t kReplyFlag = 0x80;

// PCCC.
constexpr uint8_t kPcccCommand = 0x0F;
constexpr uint8_t kPcccReplyBit = 0x40;
constexpr uint8_t kTypedRead = 0xA2;  // protected typed logical read, three address fields
constexpr uint8_t kTypedWrite = 0xAA; // protected typed logical write, three address fields
constexpr uint8_t kExtendedStatus = 0xF0;
constexpr uint8_t kStsIllegalCommand = 0x10;
constexpr uint8_t kExtStsBadAddress = 0x06;
constexpr int kMaxWordsPerTransfer = 118; // 236 data bytes

struct Header {
    uint16_t command = 0;
    uint16_t length = 0; // bytes after the header
    uint32_t session = 0;
    uint32_t status = 0;
    std::array<uint8_t, 8> context{};
    uint32_t options = 0;
};

void AppendHeader(std::vector<uint8_t>& out, const Header& h);
Header ParseHeader(std::span<const uint8_t, kHeaderSize> bytes);

// A complete frame: header with the body's length, then the body.
std::vector<uint8_t> Frame(Header h, std::span<const uint8_t> body);

// Body of RegisterSession: protocol version 1, no options.
std::vector<uint8_t> RegisterSessionBody();

// The requestor id that precedes a PCCC command inside the CIP request.
struct RequestorId {
    uint16_t vendor = 0;
    uint32_t serial = 0;
};

struct PcccRequest {
    RequestorId requestor;
    uint8_t command = kPcccCommand;
    uint8_t status = 0;
    uint16_t tns = 0;
    uint8_t function = 0;
    DataAddress address;
    uint8_t byteCount = 0;
    std::vector<int16_t> words; // the words of a write
};

struct PcccReply {
    uint8_t cipStatus = 0; // CIP general status; 0 success
    RequestorId requestor;
    uint8_t status = 0;    // PCCC STS
    uint8_t extStatus = 0; // EXT STS when status is kExtendedStatus
    uint16_t tns = 0;
    std::vector<int16_t> words; // the words of a read
};

// SendRRData bodies (interface handle, timeout, two CPF items, CIP Execute PCCC).
std::vector<uint8_t> PcccRequestBody(const PcccRequest& request);
std::optional<PcccRequest> ParsePcccRequestBody(std::span<const uint8_t> body);
std::vector<uint8_t> PcccReplyBody(const PcccReply& reply);
std::optional<PcccReply> ParsePcccReplyBody(std::span<const uint8_t> body);

} // namespace plc
