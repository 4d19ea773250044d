// A document connected to an embedded qvt-sim on an ephemeral port of 127.0.0.1, for the fetches
// from the inspection system.
#pragma once

#include "DocumentFixture.h"

#include "QvtLink.h"
#include "QvtSimulator.h"

#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

namespace document_test {

// The log's lines without their line numbers.
inline std::vector<std::string> LogLinesOf(const CVarnoluxDoc& doc) {
    static const std::regex number(R"(^\d+\) )");
    std::vector<std::string> out;
    for (int i = 0; i < doc.LogRing.writeIndex; ++i)
        out.push_back(std::regex_replace(doc.LogRing.lines[static_cast<size_t>(i)].str(), number, ""));
    return out;
}

// A port of 127.0.0.1 that nothing listens on.
inline uint16_t UnusedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

class FetchTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        QvtLinkGetConfig(&savedConfig);
        for (auto [entry, octet] :
             {std::pair{"QVT_IP_1", 127}, {"QVT_IP_2", 0}, {"QVT_IP_3", 0}, {"QVT_IP_4", 1}})
            profile->WriteProfileInt(afx::kProfileSection, entry, octet);
        UsePort(sim.Port());
        doc = std::make_unique<CVarnoluxDoc>();
        doc->AddView(&bitmapView);
        doc->AddView(&maskView);
        doc->AddView(&cadView);
    }
    void TearDown() override {
        QVTClose();
        doc->RemoveView(&bitmapView);
        doc->RemoveView(&maskView);
        doc->RemoveView(&cadView);
        doc.reset();
        QvtLinkSetConfig(&savedConfig);
        DocumentTest::TearDown();
    }
    // A fresh document, operator record, simulator log and client settings for the next case.
    void Restart() {
        QVTClose();
        ASSERT_TRUE(sim.WaitForDisconnect(std::chrono::seconds(5)));
        doc->RemoveView(&bitmapView);
        doc->RemoveView(&maskView);
        doc->RemoveView(&cadView);
        doc = std::make_unique<CVarnoluxDoc>();
        bitmapView = CountingView(DocumentViewKind::Bitmap);
        maskView = CountingView(DocumentViewKind::Mask);
        cadView = CountingView(DocumentViewKind::Cad);
        doc->AddView(&bitmapView);
        doc->AddView(&maskView);
        doc->AddView(&cadView);
        ui->Clear();
        sim.ClearLog();
        QvtLinkSetConfig(&savedConfig);
        UsePort(sim.Port());
    }
    void UsePort(uint16_t port) {
        QvtLinkConfig config;
        QvtLinkGetConfig(&config);
        config.port = port;
        ASSERT_EQ(QvtLinkSetConfig(&config), 0);
    }
    void ConnectFirst() {
        ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
        ASSERT_TRUE(sim.WaitForClient(std::chrono::seconds(5)));
    }
    // The fetch closed the connection it opened: the library and the simulator both see it gone.
    void ExpectClosed() {
        EXPECT_FALSE(QVTIsConnected());
        EXPECT_TRUE(sim.WaitForDisconnect(std::chrono::seconds(5)));
    }
    std::vector<std::string> LinesSince(size_t mark) const {
        auto lines = LogLinesOf(*doc);
        return {lines.begin() + static_cast<long>(mark), lines.end()};
    }
    size_t LogMark() const { return LogLinesOf(*doc).size(); }

    QvtLinkConfig savedConfig{};
    qvtsim::Simulator sim;
    std::unique_ptr<CVarnoluxDoc> doc;
    CountingView bitmapView{DocumentViewKind::Bitmap};
    CountingView maskView{DocumentViewKind::Mask};
    CountingView cadView{DocumentViewKind::Cad};
};

} // namespace document_test
