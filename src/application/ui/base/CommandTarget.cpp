#include "ui/base/CommandTarget.h"

namespace ui::base {

void CommandTarget::OnCommand(int id, Handler handler, Updater updater) {
    commands_[id] = {std::move(handler), std::move(updater)};
}

void CommandTarget::OnUpdate(int id, Updater updater) {
    commands_[id].updater = std::move(updater);
}

void CommandTarget::RemoveCommand(int id) {
    commands_.erase(id);
}

bool CommandTarget::HandlesCommand(int id) const {
    const auto it = commands_.find(id);
    return it != commands_.end() && it->second.handler;
}

bool CommandTarget::ExecuteCommand(int id) {
    const auto it = commands_.find(id);
    if (it == commands_.end() || !it->second.handler)
        return false;
    // A copy: the handler may replace or remove its own entry.
    const Handler handler = it->second.handler;
    handler();
    return true;
}

bool CommandTarget::UpdateCommand(CommandUpdate& update) const {
    const auto it = commands_.find(update.Id());
    if (it == commands_.end())
        return false;
    if (it->second.updater) {
        update.Enable(it->second.handler != nullptr);
        it->second.updater(update);
    } else {
        update.Enable(true);
    }
    return true;
}

} // namespace ui::base
