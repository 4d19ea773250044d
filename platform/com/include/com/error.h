// _com_error and the per-thread error information that goes with a failing HRESULT.
#pragma once

#include "com/guid.h"
#include "com/types.h"

#include <exception>
#include <string>
#include <string_view>

struct IUnknown;

namespace com {

// Records description as the calling thread's error information for hr and returns hr:
// `return com::ReportError(E_FAIL, "text");`
HRESULT ReportError(HRESULT hr, std::string_view description);
// Removes and returns the thread's error information when it was recorded for hr; empty otherwise.
std::string TakeErrorInfo(HRESULT hr);
void ClearErrorInfo();
// A short standard text for well-known codes, else "Unknown error 0x8XXXXXXX".
std::string HResultMessage(HRESULT hr);

} // namespace com

class _com_error : public std::exception {
public:
    explicit _com_error(HRESULT hr, std::string description = {});

    HRESULT Error() const { return hr_; }
    // The component's description of the failure; empty when it gave none.
    const std::string& Description() const { return description_; }
    // The standard text of the HRESULT.
    std::string ErrorMessage() const { return com::HResultMessage(hr_); }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    HRESULT hr_;
    std::string description_;
    std::string what_;
};

// Raise _com_error for a failing hr, with the thread's error information as its description.
[[noreturn]] void _com_issue_error(HRESULT hr);
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* source, const IID& riid);
