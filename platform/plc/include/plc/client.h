// One transfer of integer-file words with a PLC: connect, register a session, one typed read or write,
// unregister, close; every step bounded by the transfer's deadline.
#pragma once

#include "plc/data_address.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plc {

// Result codes of a transfer. PCCC status bytes are reported as themselves (1..255), an extended status
// as 0x0F00 + EXT STS, a CIP general status as 0x2000 + status.
enum TransferCode : int16_t {
    kTransferOk = 0,
    kCannotConnect = -1,
    kTimedOut = -2,
    kSessionRefused = -3,
    kBadReply = -4,
    kBadRequest = -5,
    kCancelled = -6,
};

struct TransferResult {
    int16_t code = kTransferOk;
    std::string message; // what went wrong, for logs
    std::vector<int16_t> words;
};

struct Endpoint {
    std::string host;
    uint16_t port = 44818;
};

// cancel, when set by another thread, ends the transfer early with kCancelled.
TransferResult ReadWords(const Endpoint& plc, const DataAddress& first, int count,
                         std::chrono::milliseconds timeout, const std::atomic<bool>* cancel = nullptr);
TransferResult WriteWords(const Endpoint& plc, const DataAddress& first, std::span<const int16_t> words,
                          std::chrono::milliseconds timeout, const std::atomic<bool>* cancel = nullptr);

} // namespace plc
