// View registration, the view-opening and setup commands, invalidation and spinning.
#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"

#include "qvtlink/QvtLink.h"

#include <algorithm>

using namespace document;

int KitProgressShown = 0;
int KitProgressStep = 0;

void CVarnoluxDoc::AddView(DocumentView* view) {
    if (view && !IsRegistered(view))
        views_.push_back(view);
}

void CVarnoluxDoc::RemoveView(DocumentView* view) {
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

bool CVarnoluxDoc::IsRegistered(DocumentView* view) const {
    return std::find(views_.begin(), views_.end(), view) != views_.end();
}

bool CVarnoluxDoc::HasView(DocumentViewKind kind) const {
    return std::any_of(views_.begin(), views_.end(), [kind](DocumentView* v) { return v->Kind() == kind; });
}

std::vector<DocumentView*> CVarnoluxDoc::ViewsOf(DocumentViewKind kind) const {
    std::vector<DocumentView*> out;
    for (DocumentView* v : views_)
        if (v->Kind() == kind)
            out.push_back(v);
    return out;
}

void CVarnoluxDoc::InvalidateViews(DocumentViewKind kind) {
    // A view may close itself while it is told; only views still registered are called.
    for (DocumentView* v : ViewsOf(kind))
        if (IsRegistered(v))
            v->Invalidate();
}

void CVarnoluxDoc::ZoomCadViewsToFit() {
    for (DocumentView* v : ViewsOf(DocumentViewKind::Cad))
        if (IsRegistered(v))
            v->ViewFull();
}

void CVarnoluxDoc::ToggleSpin() {
    SpinActive = !SpinActive;
    for (DocumentView* v : ViewsOf(DocumentViewKind::Cad))
        if (IsRegistered(v))
            v->SpinChanged(SpinActive != 0);
}

void CVarnoluxDoc::SpinPass() {
    if (SpinActive != 1)
        return;
    for (DocumentView* v : ViewsOf(DocumentViewKind::Cad))
        if (IsRegistered(v)) {
            v->Invalidate();
            v->AddSpin(3.0);
        }
}

void CVarnoluxDoc::OnOpenCadWindow() {
    Dialogs().OpenView(DocumentViewKind::Cad);
}

void CVarnoluxDoc::OnOpenBitmapWindow() {
    Dialogs().OpenView(DocumentViewKind::Bitmap);
}

void CVarnoluxDoc::OnNewBitmapWindow() {
    Dialogs().OpenView(DocumentViewKind::Bitmap);
}

void CVarnoluxDoc::OnOpenMaskView() {
    Dialogs().OpenView(DocumentViewKind::Mask);
}

void CVarnoluxDoc::OnOpenLogView() {
    Dialogs().OpenView(DocumentViewKind::Log);
}

void CVarnoluxDoc::OnNewVrmlView() {
    Dialogs().OpenView(DocumentViewKind::Vrml);
}

void CVarnoluxDoc::OnOpenDatabaseView() {
    AfxMessageBox("Sorry.  The database view is not available.", MB_OK);
}

void CVarnoluxDoc::OnSetupAndTest() {
    if (SetupDialogOpen) {
        AfxMessageBox("The setup and test dialog is already up.", MB_ICONERROR);
        return;
    }
    if (QVTIsConnected()) {
        AfxMessageBox("You can not use setup and test while connected to QVT", MB_ICONERROR);
        return;
    }
    SetupDialog.reset();
    SetupDialog = Dialogs().CreateSetupDialog(*this);
    SetupDialogOpen = SetupDialog ? 1 : 0;
}

void CVarnoluxDoc::OnDatabaseTools() {
    // Look-ups replace the defects and fiducials that a scan of the line would use.
    if (QVTIsConnected()) {
        AfxMessageBox("You can not use the database tools while connected to QVT", MB_ICONERROR);
        return;
    }
    if (DatabaseToolOpen) {
        AfxMessageBox("The database tool is already up.", MB_ICONERROR);
        return;
    }
    DatabaseToolDialog.reset();
    DatabaseToolDialog = Dialogs().CreateDatabaseTools(*this);
    DatabaseToolOpen = DatabaseToolDialog ? 1 : 0;
}

void CVarnoluxDoc::OnReportTool() {
    Dialogs().RunReportTool(*this);
}

void KitDebugPrintCallback(char* /*text*/, void* /*userData*/) {
    if (!KitProgressShown)
        return;
    afx::Ui().SetProgress(KitProgressStep);
    if (++KitProgressStep > 100)
        KitProgressStep = 0;
}
