#include "document/DocumentDialogs.h"

#include "afx/UiServices.h"

namespace document {
namespace {

class NoDialogs : public DocumentDialogs {
public:
    int RunLoadDat(LoadDatChoices&) override { return IDCANCEL; }
    std::unique_ptr<ModelessDialog> CreateSetupDialog(CVarnoluxDoc&) override { return nullptr; }
    bool OpenView(DocumentViewKind) override { return false; }
};

std::shared_ptr<DocumentDialogs>& Installed() {
    static std::shared_ptr<DocumentDialogs> dialogs = std::make_shared<NoDialogs>();
    return dialogs;
}

} // namespace

DocumentDialogs& Dialogs() {
    return *Installed();
}

void SetDocumentDialogs(std::shared_ptr<DocumentDialogs> dialogs) {
    Installed() = dialogs ? std::move(dialogs) : std::make_shared<NoDialogs>();
}

} // namespace document
