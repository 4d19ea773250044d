// Feeds arbitrary bytes to the client's receive loop as the inspection system's reply to a pending
// data command. Byte 0 picks the command (and the unit mode), the rest is the reply stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "FuzzEngine.h"
#include "SendAll.h"

#include "qvtlink/ClientEngine.h"
#include "qvtlink/RecordMemory.h"

namespace {

qvtlink::ClientEngine& Engine() {
    static qvtlink::ClientEngine* engine = fuzzing::NewFuzzEngine();
    return *engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static constexpr int kCommands[] = {QVT_CMD_STATUS, QVT_CMD_GET_DEFECT_LIST, QVT_CMD_GET_IMAGE,
                                        QVT_CMD_GET_IMAGE_ROI, QVT_CMD_ARM};
    const int command = kCommands[data[0] % 5];
    const int units = (data[0] / 5) % 3;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return 0;
    }
    // The stream is written by a thread when it may not fit the socket buffer.
    std::thread writer;
    if (size - 1 > 64 * 1024) {
        writer = std::thread([&] {
            fuzzing::SendAll(fds[1], data + 1, size - 1);
            ::shutdown(fds[1], SHUT_WR);
        });
    } else {
        fuzzing::SendAll(fds[1], data + 1, size - 1);
        ::shutdown(fds[1], SHUT_WR);
    }
    qvtlink::ClientEngine::Replay replay = Engine().ReplayOnDescriptor(fds[0], command, units);
    if (writer.joinable()) {
        writer.join();
    }
    ::close(fds[1]);

    // Whatever was delivered must be complete and consistent with its fields.
    volatile uint8_t sink = 0;
    volatile float sum = 0;
    if (replay.list != nullptr) {
        for (int i = 0; i < replay.count; ++i) {
            sum = sum + replay.list[i].X + replay.list[i].Area;
        }
        qvtlink::FreeDefectList(replay.list);
    }
    if (replay.image != nullptr) {
        const auto* bits = static_cast<const uint8_t*>(replay.image->bmBits);
        const size_t total = size_t(replay.image->bmHeight) * size_t(replay.image->bmWidthBytes);
        if (total > 0) {
            sink = sink + bits[0] + bits[total - 1];
        }
        qvtlink::FreeImage(replay.image);
    }
    if (replay.roi.Pixels != nullptr) {
        const size_t total = size_t(replay.roi.DimH) * replay.roi.BitsPerLine;
        if (total > 0) {
            sink = sink + replay.roi.Pixels[0] + replay.roi.Pixels[total - 1];
        }
        qvtlink::FreeRoiPixels(&replay.roi);
    }
    (void)sink;
    (void)sum;
    return 0;
}
