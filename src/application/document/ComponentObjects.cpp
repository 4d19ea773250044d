#include "document/ComponentObjects.h"

#include "afx/UiServices.h"
#include "com/create.h"
#include "com/message_pump.h"

_WorkingDBPtr WorkingDBObject;
int WorkingDBCreated = 0;
_UseASABEPtr UseASABEObject;
int UseASABECreated = 0;
_bstr_t DatabaseErrorText;
_bstr_t PlcModelColorText;

namespace document {
namespace {

constexpr uint32_t kAnyContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// Creates the object, runs it and asks it for I. Any failure leaves target empty.
template <class I>
bool Create(const CLSID& clsid, _com_ptr_t<I>& target) {
    target.Release();
    try {
        _com_ptr_t<IUnknown> unknown;
        const HRESULT hr = unknown.CreateInstance(clsid, nullptr, kAnyContext);
        if (FAILED(hr)) {
            (void)com::TakeErrorInfo(hr);
            return false;
        }
        if (FAILED(OleRun(unknown.GetInterfacePtr())))
            return false;
        target = _com_ptr_t<I>::QueryFrom(unknown.GetInterfacePtr());
        return true;
    } catch (const _com_error&) {
        target.Release();
        return false;
    }
}

void ReportCreationFailure(const char* library) {
    CString text;
    text.Format("Error loading component library: %s", library);
    AfxMessageBox(text, MB_ICONERROR);
}

} // namespace

bool EnsureWorkingDB() {
    if (WorkingDBCreated)
        return true;
    if (!Create(CLSID_WorkingDB, WorkingDBObject)) {
        ReportCreationFailure(kWorkingDBLibrary);
        return false;
    }
    WorkingDBCreated = 1;
    return true;
}

bool EnsureUseASABE() {
    if (UseASABECreated)
        return true;
    if (!Create(CLSID_UseASABE, UseASABEObject)) {
        ReportCreationFailure(kUseASABELibrary);
        return false;
    }
    UseASABECreated = 1;
    // The bridge waits for the PLC by pumping this thread's events; let it pump the operator's.
    com::SetMessagePump([] { afx::Ui().PumpPendingEvents(); });
    // A first call that wakes the component; what it answers is not used.
    try {
        int32_t number = 0;
        _bstr_t text("");
        UseASABEObject->Test(&number, text.InOut());
    } catch (const _com_error&) {
    }
    return true;
}

void ReleaseComponentObjects() {
    if (WorkingDBCreated) {
        WorkingDBObject.Release();
        WorkingDBCreated = 0;
    }
    if (UseASABECreated) {
        UseASABEObject.Release();
        UseASABECreated = 0;
    }
}

} // namespace document
