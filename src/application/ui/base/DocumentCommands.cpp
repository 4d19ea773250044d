#include "ui/base/DocumentCommands.h"

#include <map>

namespace ui::base {
namespace {

struct Entry {
    DocumentHandler handler;
    DocumentUpdater updater;
};

std::map<int, Entry>& Table() {
    static std::map<int, Entry> table;
    return table;
}

} // namespace

void AddDocumentCommand(int id, DocumentHandler handler, DocumentUpdater updater) {
    Table()[id] = {std::move(handler), std::move(updater)};
}

bool DocumentCommandTarget::HandlesCommand(int id) const {
    if (!doc_)
        return false;
    const auto it = Table().find(id);
    return it != Table().end() && it->second.handler;
}

bool DocumentCommandTarget::ExecuteCommand(int id) {
    if (!doc_)
        return false;
    const auto it = Table().find(id);
    if (it == Table().end() || !it->second.handler)
        return false;
    // Copies: the handler may rebind this link or replace its own entry.
    const DocumentHandler handler = it->second.handler;
    CVarnoluxDoc& doc = *doc_;
    handler(doc);
    return true;
}

bool DocumentCommandTarget::UpdateCommand(CommandUpdate& update) const {
    if (!doc_)
        return false;
    const auto it = Table().find(update.Id());
    if (it == Table().end())
        return false;
    update.Enable(it->second.handler != nullptr);
    if (it->second.updater)
        it->second.updater(*doc_, update);
    return true;
}

} // namespace ui::base
