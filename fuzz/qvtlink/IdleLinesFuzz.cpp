// Feeds arbitrary bytes to the client's receive loop as everything the inspection system sends: scan
// notifications, lines while no command is pending, and replies after the one that was waited for (late
// replies). Byte 0 picks the command pending at the start (or none). Every notification reaches both the
// callback and the window-message list, and the connection is reported lost exactly once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "FuzzEngine.h"
#include "SendAll.h"

#include "qvtlink/ClientEngine.h"
#include "qvtlink/RecordMemory.h"

namespace {

struct Counts {
    int callbacks[5] = {};
    int messages = 0;
};
Counts counts;

void OnNotify(int event, intptr_t) {
    if (event >= 0 && event < 5)
        ++counts.callbacks[event];
}
void OnWindowMessage(const QvtNotifyEntry*, void*) {
    ++counts.messages;
}

qvtlink::ClientEngine& Engine() {
    static qvtlink::ClientEngine* engine = [] {
        qvtlink::ClientEngine* e = fuzzing::NewFuzzEngine();
        e->SetWindowMessageSink(&OnWindowMessage, nullptr);
        const int all = QVT_NOTIFY_SCAN_STARTED | QVT_NOTIFY_SCAN_COMPLETE | QVT_NOTIFY_CONNECTION_LOST;
        e->SetNotifyFunc(all, &OnNotify, 0);
        QvtNotifyEntry entry{nullptr, 0x8001, 0, 0};
        e->AddNotifyList(all, entry);
        return e;
    }();
    return *engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static constexpr int kCommands[] = {QVT_CMD_NONE,      QVT_CMD_STATUS,        QVT_CMD_GET_DEFECT_LIST,
                                        QVT_CMD_GET_IMAGE, QVT_CMD_GET_IMAGE_ROI, QVT_CMD_ARM};
    const int command = kCommands[data[0] % 6];
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    std::thread writer([&] {
        fuzzing::SendAll(fds[1], data + 1, size - 1);
        ::shutdown(fds[1], SHUT_WR);
    });
    Engine(); // registered before the counts are reset
    counts = Counts{};
    qvtlink::ClientEngine::Replay replay = Engine().ReplayOnDescriptor(fds[0], command, 0);
    ::shutdown(fds[1], SHUT_RDWR); // a writer stopped by a lost connection
    writer.join();
    ::close(fds[1]);

    // A scan line is at least "QVTStarting\r\n"; the end of the connection is reported once.
    const int scans = counts.callbacks[QVT_NOTIFY_SCAN_STARTED] + counts.callbacks[QVT_NOTIFY_SCAN_COMPLETE];
    if (counts.callbacks[QVT_NOTIFY_CONNECTION_LOST] != 1 || static_cast<size_t>(scans) * 13 > size ||
        counts.messages != scans + 1)
        std::abort();
    if (replay.list != nullptr)
        qvtlink::FreeDefectList(replay.list);
    if (replay.image != nullptr)
        qvtlink::FreeImage(replay.image);
    if (replay.roi.Pixels != nullptr)
        qvtlink::FreeRoiPixels(&replay.roi);
    return 0;
}
