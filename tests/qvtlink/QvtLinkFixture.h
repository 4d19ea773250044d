// A client connected through libQvtLink to an embedded qvt-sim on an ephemeral port of 127.0.0.1, with
// recorders for notifications, operator messages and window messages.
#ifndef TESTS_QVTLINK_QVTLINKFIXTURE_H
#define TESTS_QVTLINK_QVTLINKFIXTURE_H

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"

using namespace std::chrono_literals;

class Recorder {
public:
    void Push(int value, std::string text = {}) {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(value);
            texts_.push_back(std::move(text));
        }
        changed_.notify_all();
    }
    bool WaitFor(int value, std::chrono::milliseconds timeout = 3s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (int v : values_) {
                if (v == value) {
                    return true;
                }
            }
            return false;
        });
    }
    // Waits until at least count values have come.
    bool WaitForCount(size_t count, std::chrono::milliseconds timeout = 3s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return values_.size() >= count; });
    }
    std::vector<int> Values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> values_;
    std::vector<std::string> texts_;
};

class QvtLinkTest : public ::testing::Test {
protected:
    static void OnNotify(int event, intptr_t user) { reinterpret_cast<Recorder*>(user)->Push(event); }
    static void OnMessage(int icon, const char* text, void* context) {
        static_cast<Recorder*>(context)->Push(icon, text);
    }

    void SetUp() override {
        sim = std::make_unique<qvtsim::Simulator>();
        QvtLinkConfig config;
        QvtLinkGetConfig(&config);
        config.port = sim->Port();
        config.ioTimeoutMs = 5000;
        config.replyTimeoutMs = 5000;
        ASSERT_EQ(QvtLinkSetConfig(&config), 0);
        QvtLinkSetMessageSink(&OnMessage, &messages);
        QVTSetNotifyFunc(QVT_NOTIFY_SCAN_STARTED | QVT_NOTIFY_SCAN_COMPLETE | QVT_NOTIFY_CONNECTION_LOST,
                         &OnNotify, reinterpret_cast<intptr_t>(&events));
        ASSERT_EQ(QVTSetUnits(0), 0);
        if (connect) {
            ASSERT_EQ(QVTStartByAddr(qvtsim::Simulator::LoopbackAddress()), 0);
            ASSERT_TRUE(sim->WaitForClient(3s));
        }
    }

    void TearDown() override {
        if (QVTNeedsClose()) {
            QVTClose();
        }
        QVTSetNotifyFunc(QVT_NOTIFY_SCAN_STARTED | QVT_NOTIFY_SCAN_COMPLETE | QVT_NOTIFY_CONNECTION_LOST,
                         nullptr, 0);
        QvtLinkSetMessageSink(nullptr, nullptr);
        QvtLinkSetWindowMessageSink(nullptr, nullptr);
        QVTEnableEx(0);
        sim.reset();
    }

    // Waits until the receive thread has ended.
    static bool WaitDisconnected(std::chrono::milliseconds timeout = 3s) {
        auto until = std::chrono::steady_clock::now() + timeout;
        while (QVTIsConnected()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    bool connect = true;
    std::unique_ptr<qvtsim::Simulator> sim;
    Recorder events;
    Recorder messages;
};

#endif
