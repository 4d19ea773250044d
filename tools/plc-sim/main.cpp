// plc-sim: a PLC on the network for the demo and for trying the line without hardware.
//   plc-sim [--bind ADDR] [--port N] [--vehicle CID:STYLE:PAINT]... [--word N103:05=VALUE]...
//           [--delay-ms N] [--fault no-answer|close|refuse-session|sts:N|ext:N|cip:N]...
// Vehicles are served in turn, the next after each read of N103:00, and again from the first once the
// list has run out; faults answer the next requests in order. Every transfer is printed on standard
// output.
#include "plcsim/simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
    gStop = 1;
}

[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr,
                 "plc-sim: %s\nusage: plc-sim [--bind ADDR] [--port N] [--vehicle CID:STYLE:PAINT]... "
                 "[--word N<file>:<element>=VALUE]... [--delay-ms N] "
                 "[--fault no-answer|close|refuse-session|sts:N|ext:N|cip:N]...\n",
                 why);
    std::exit(2);
}

long Number(const std::string& text, long lo, long hi, const char* what) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end || v < lo || v > hi)
        Usage((std::string("bad ") + what + ": " + text).c_str());
    return v;
}

} // namespace

int main(int argc, char** argv) {
    std::string bind = "127.0.0.1";
    long port = 44818;
    std::vector<plcsim::Vehicle> vehicles;
    std::vector<plcsim::Fault> faults;
    plcsim::Simulator sim;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            Usage(("missing value of " + option).c_str());
        const std::string value = argv[++i];
        if (option == "--bind") {
            bind = value;
        } else if (option == "--port") {
            port = Number(value, 0, 65535, "port");
        } else if (option == "--delay-ms") {
            sim.SetReplyDelay(std::chrono::milliseconds(Number(value, 0, 3600000, "delay")));
        } else if (option == "--vehicle") {
            const auto a = value.find(':'), b = value.find(':', a == std::string::npos ? a : a + 1);
            if (a == std::string::npos || b == std::string::npos)
                Usage(("bad vehicle: " + value).c_str());
            vehicles.push_back({int32_t(Number(value.substr(0, a), 0, 99999999, "CID")),
                                int16_t(Number(value.substr(a + 1, b - a - 1), -32768, 32767, "body style")),
                                value.substr(b + 1)});
        } else if (option == "--word") {
            const auto eq = value.find('=');
            const auto address = plc::ParseDataAddress(value.substr(0, eq == std::string::npos ? 0 : eq));
            if (!address)
                Usage(("bad word: " + value).c_str());
            sim.SetWord(address->file, address->element,
                        int16_t(Number(value.substr(eq + 1), -32768, 65535, "word")));
        } else if (option == "--fault") {
            plcsim::Fault f;
            if (value == "no-answer")
                f.kind = plcsim::FaultKind::NoAnswer;
            else if (value == "close")
                f.kind = plcsim::FaultKind::CloseConnection;
            else if (value == "refuse-session")
                f.kind = plcsim::FaultKind::RefuseSession;
            else if (value.rfind("sts:", 0) == 0)
                f = {plcsim::FaultKind::PcccStatus, uint8_t(Number(value.substr(4), 1, 255, "status")), 0};
            else if (value.rfind("ext:", 0) == 0)
                f = {plcsim::FaultKind::PcccStatus, 0xF0, uint8_t(Number(value.substr(4), 0, 255, "status"))};
            else if (value.rfind("cip:", 0) == 0)
                f = {plcsim::FaultKind::CipStatus, uint8_t(Number(value.substr(4), 1, 255, "status")), 0};
            else
                Usage(("bad fault: " + value).c_str());
            faults.push_back(f);
        } else {
            Usage(("unknown option " + option).c_str());
        }
    }
    sim.ScriptVehicles(vehicles);
    sim.ScriptFaults(faults);
    sim.OnTransfer([](const plcsim::Transfer& t) {
        std::string words;
        for (int16_t w : t.words)
            words += " " + std::to_string(w);
        std::printf("%s %s x%d: %s%s%s\n", t.write ? "write" : "read ",
                    plc::FormatDataAddress(t.address).c_str(), t.wordCount, t.outcome.c_str(),
                    words.empty() ? "" : " |", words.c_str());
        std::fflush(stdout);
    });
    try {
        sim.Start(bind, uint16_t(port));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plc-sim: %s\n", e.what());
        return 1;
    }
    std::printf("plc-sim listening on %s:%u\n", bind.c_str(), unsigned(sim.Port()));
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!gStop)
        pause();
    sim.Stop();
    return 0;
}
