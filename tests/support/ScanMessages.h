// The main frame's part in the line cycle without a program: the scan and connection-lost messages that
// the inspection-system client posts to the recording UI services are handed to the document in order,
// also from inside the document's own message pumps.
#pragma once

#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"
#include "qvtsim/QvtSimulator.h"

#include "afx/RecordingUiServices.h"

namespace test_support {

class ScanMessages {
public:
    explicit ScanMessages(afx::RecordingUiServices& ui) : ui_(ui) {}

    // Hands every message posted since the last call to the document.
    void Deliver(CVarnoluxDoc& doc) {
        const auto posted = ui_.PostedMessages();
        while (delivered_ < posted.size()) {
            const UINT message = posted[delivered_++].message;
            if (message == WM_QVT_SCAN_START)
                doc.OnScanStart();
            else if (message == WM_QVT_SCAN_COMPLETE)
                doc.OnScanComplete();
            else if (message == WM_QVT_CONNECTION_LOST)
                doc.OnQvtConnectionLost();
            // WM_QVT_RECONNECT comes after its delay: the test hands it over itself.
        }
    }
    // The inspection system reports the scan's start or end; the message it posts is delivered. False
    // when the line was not sent or no message came within five seconds.
    bool Notify(qvtsim::Simulator& qvt, CVarnoluxDoc& doc, bool starting) {
        const size_t before = ui_.PostedMessages().size();
        if (!(starting ? qvt.SendStarting() : qvt.SendStopping()) || !ui_.WaitForPosted(before + 1, 5000))
            return false;
        Deliver(doc);
        return true;
    }

private:
    afx::RecordingUiServices& ui_;
    size_t delivered_ = 0;
};

} // namespace test_support
