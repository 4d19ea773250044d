// A PLC on loopback speaking PCCC over EtherNet/IP: integer files of 16-bit words, scripted vehicles,
// scripted faults and reply delays, and a log of every transfer.
#pragma once

#include "plc/data_address.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plcsim {

// Where the line's PLC program keeps the vehicle: body style in N103:01, paint code in N103:06 (two
// characters, the first in the high byte), CID as eight ASCII digits in N103:11..14.
struct Vehicle {
    int32_t cid = 0;
    int16_t bodyStyle = 0;
    std::string paintCode;
};

constexpr uint16_t kVehicleFile = 103;

enum class FaultKind {
    None,            // answered normally (to script a fault for a later request)
    NoAnswer,        // the request is taken and never answered
    PcccStatus,      // the reply carries PCCC status `status` (and `extStatus` when status is 0xF0)
    CipStatus,       // the reply carries CIP general status `status`
    CloseConnection, // the connection is closed instead of answering
    RefuseSession,   // RegisterSession is answered with an error status
};

struct Fault {
    FaultKind kind = FaultKind::None;
    uint8_t status = 0;
    uint8_t extStatus = 0;
};

struct Transfer {
    bool write = false;
    plc::DataAddress address;
    int wordCount = 0;
    std::vector<int16_t> words; // written words, or the words answered to a read
    std::string outcome;        // "ok", or which fault or error answered it
};

class Simulator {
public:
    Simulator();
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Listens on bindAddress:port (port 0: an ephemeral port). Throws std::runtime_error on failure.
    void Start(const std::string& bindAddress = "127.0.0.1", uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return port_; }

    // Integer files exist once a word of them is set; N103 exists from the start. Each has 256 words.
    void SetWord(uint16_t file, uint16_t element, int16_t value);
    int16_t Word(uint16_t file, uint16_t element) const;

    void LoadVehicle(const Vehicle& vehicle);
    // The first vehicle is loaded at once, each further one after a read that starts at N103:00; after
    // the last one the list starts again from the first.
    void ScriptVehicles(std::vector<Vehicle> vehicles);
    // Applied to the next SendRRData requests (RefuseSession: the next sessions), one each, in order.
    void ScriptFaults(std::vector<Fault> faults);
    void SetReplyDelay(std::chrono::milliseconds delay);

    std::vector<Transfer> Log() const;
    // Called for every transfer as it is logged (on a connection thread).
    void OnTransfer(std::function<void(const Transfer&)> callback);

private:
    struct Connection;
    void AcceptLoop();
    void Serve(Connection* connection);
    std::vector<uint8_t> Answer(const std::vector<uint8_t>& body, bool* close, bool* silent);
    bool WaitDelay();

    static constexpr int kFileWords = 256;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    std::map<uint16_t, std::vector<int16_t>> files_;
    std::vector<Vehicle> vehicles_;
    size_t nextVehicle_ = 0;
    std::deque<Fault> faults_;
    std::chrono::milliseconds delay_{0};
    std::vector<Transfer> log_;
    std::function<void(const Transfer&)> onTransfer_;

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    struct Connection {
        int fd = -1;
        std::atomic<bool> done{false};
        std::thread thread;
    };
    std::vector<std::unique_ptr<Connection>> connections_;
};

} // namespace plcsim
