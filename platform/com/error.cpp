#include "com/error.h"

#include <cstdio>

namespace {
struct ErrorInfo {
    bool set = false;
    HRESULT hr = S_OK;
    std::string description;
};
thread_local ErrorInfo tErrorInfo;
} // namespace

namespace com {

HRESULT ReportError(HRESULT hr, std::string_view description) {
    tErrorInfo.set = true;
    tErrorInfo.hr = hr;
    tErrorInfo.description.assign(description);
    return hr;
}

std::string TakeErrorInfo(HRESULT hr) {
    if (!tErrorInfo.set || tErrorInfo.hr != hr)
        return {};
    tErrorInfo.set = false;
    return std::move(tErrorInfo.description);
}

void ClearErrorInfo() {
    tErrorInfo.set = false;
    tErrorInfo.description.clear();
}

std::string HResultMessage(HRESULT hr) {
    switch (hr) {
    case S_OK:
        return "The operation completed successfully.";
    case E_NOTIMPL:
        return "Not implemented";
    case E_NOINTERFACE:
        return "No such interface supported";
    case E_POINTER:
        return "Invalid pointer";
    case E_ABORT:
        return "Operation aborted";
    case E_FAIL:
        return "Unspecified error";
    case E_UNEXPECTED:
        return "Catastrophic failure";
    case E_OUTOFMEMORY:
        return "Not enough memory";
    case E_INVALIDARG:
        return "The parameter is incorrect.";
    case CLASS_E_NOAGGREGATION:
        return "Class does not support aggregation";
    case CLASS_E_CLASSNOTAVAILABLE:
        return "ClassFactory cannot supply requested class";
    case REGDB_E_CLASSNOTREG:
        return "Class not registered";
    case REGDB_E_WRITEREGDB:
        return "Could not write key to registry";
    case CO_E_DLLNOTFOUND:
        return "DLL for class not found";
    case CO_E_ERRORINDLL:
        return "Error in the DLL";
    case DISP_E_MEMBERNOTFOUND:
        return "Member not found.";
    case DISP_E_TYPEMISMATCH:
        return "Type mismatch.";
    case DISP_E_EXCEPTION:
        return "Exception occurred.";
    case DISP_E_OVERFLOW:
        return "Out of present range.";
    case DISP_E_BADPARAMCOUNT:
        return "Invalid number of parameters.";
    default:
        break;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "Unknown error 0x%08X", unsigned(hr));
    return buf;
}

} // namespace com

_com_error::_com_error(HRESULT hr, std::string description) : hr_(hr), description_(std::move(description)) {
    what_ = description_.empty() ? com::HResultMessage(hr_) : description_;
}

void _com_issue_error(HRESULT hr) {
    throw _com_error(hr, com::TakeErrorInfo(hr));
}

void _com_issue_errorex(HRESULT hr, IUnknown*, const IID&) {
    _com_issue_error(hr);
}
