// Fuzz target: qvt-sim's request parser. The input is what a client sends; the simulator answers every
// request it recognises and refuses the rest, and a reply never grows beyond what a request may ask.

#include "SendAll.h"

#include "qvtsim/QvtSimulator.h"

#include <cstddef>
#include <cstdint>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qvtsim::Simulator simulator;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    // The client's side: sends the requests, then reads every reply until the simulator is done.
    std::thread client([&] {
        fuzzing::SendAll(fds[1], data, size);
        ::shutdown(fds[1], SHUT_WR);
        char sink[65536];
        while (::recv(fds[1], sink, sizeof sink, 0) > 0) {
        }
    });
    simulator.ServeDescriptor(fds[0]);
    ::shutdown(fds[0], SHUT_RDWR);
    client.join();
    ::close(fds[0]);
    ::close(fds[1]);
    simulator.ClearLog();
    return 0;
}
