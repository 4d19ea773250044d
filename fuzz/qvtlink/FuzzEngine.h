#pragma once
// The client engine the QvtLink fuzz targets feed: short time-outs, bounded defect lists and images, its
// messages dropped. Made once for the process.

#include "qvtlink/ClientEngine.h"

namespace fuzzing {

inline qvtlink::ClientEngine* NewFuzzEngine() {
    auto* engine = new qvtlink::ClientEngine;
    QvtLinkConfig config = qvtlink::DefaultConfig();
    config.ioTimeoutMs = 50;
    config.maxDefects = 10000;
    config.maxImageBytes = 1 << 20;
    engine->SetConfig(config);
    engine->SetMessageSink([](int, const char*, void*) {}, nullptr);
    return engine;
}

} // namespace fuzzing
