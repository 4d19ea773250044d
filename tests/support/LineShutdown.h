// The end of a line run that a test or benchmark drives with qvt-sim and plc-sim in its own process.
#pragma once

#include "document/ComponentObjects.h"
#include "document/VarnoluxDoc.h"
#include "plcsim/simulator.h"
#include "qvtlink/QvtLink.h"

#include "afx/RecordingUiServices.h"
#include "com/message_pump.h"

#include <memory>

namespace test_support {

// Posted messages are no longer delivered, the inspection-system connection is closed, the document and
// the component objects it made are released, and the PLC simulator stops.
inline void StopLine(afx::RecordingUiServices& ui, std::unique_ptr<CVarnoluxDoc>& doc,
                     plcsim::Simulator& plc) {
    ui.OnPump({});
    ui.OnSleep({});
    QVTClose();
    doc.reset();
    document::ReleaseComponentObjects();
    com::SetMessagePump(nullptr);
    plc.Stop();
}

} // namespace test_support
