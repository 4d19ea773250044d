#include "ui/base/FastZoomMode.h"

#include "ui/base/CommandTarget.h"

#include "document/ProgramSettings.h"
#include "imaging/Dib.h"

namespace ui::base {

void ToggleFastZoomMode() {
    const bool on = !imaging::CDib::FastZoomMode();
    imaging::CDib::SetFastZoomMode(on);
    document::kFastZoomModeSetting.Write(on ? 1 : 0);
}

void UpdateFastZoomMode(CommandUpdate& update) {
    update.Enable();
    update.SetCheck(imaging::CDib::FastZoomMode());
}

} // namespace ui::base
