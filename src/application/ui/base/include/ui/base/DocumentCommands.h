#pragma once
// Commands of the repair document. They sit on the command route right after the active view, so
// any window of a document issues them. Handlers are registered once, program-wide, and run on the
// document of the active window.

#include "ui/base/CommandTarget.h"

class CVarnoluxDoc;

namespace ui::base {

using DocumentHandler = std::function<void(CVarnoluxDoc&)>;
using DocumentUpdater = std::function<void(CVarnoluxDoc&, CommandUpdate&)>;

// Adds or replaces the document's handler for id. Without an updater the command is enabled
// whenever a document is active.
void AddDocumentCommand(int id, DocumentHandler handler, DocumentUpdater updater = {});

// The document's link of the route, bound to the active document (none: it handles nothing).
class DocumentCommandTarget : public CommandTarget {
public:
    void Bind(CVarnoluxDoc* doc) { doc_ = doc; }
    CVarnoluxDoc* Bound() const { return doc_; }
    bool HandlesCommand(int id) const override;
    bool ExecuteCommand(int id) override;
    bool UpdateCommand(CommandUpdate& update) const override;

private:
    CVarnoluxDoc* doc_ = nullptr;
};

} // namespace ui::base
