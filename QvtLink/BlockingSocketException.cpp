#include "qvtlink/BlockingSocketException.h"

#include <cerrno>
#include <cstdio>

CBlockingSocketException::CBlockingSocketException(const char* operation)
    : CBlockingSocketException(operation, errno) {}

CBlockingSocketException::CBlockingSocketException(const char* operation, int code)
    : operation_(operation), code_(code) {}

CBlockingSocketException::~CBlockingSocketException() = default;

bool CBlockingSocketException::GetErrorMessage(char* buffer, unsigned size, unsigned*) const {
    if (buffer == nullptr || size == 0) {
        return true;
    }
    if (code_ != 0) {
        std::snprintf(buffer, size, "%s error #%d", operation_.c_str(), code_);
    } else {
        std::snprintf(buffer, size, "%s error", operation_.c_str());
    }
    return true;
}
