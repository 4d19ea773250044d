#include "kit/IwStatus.h"
#include "IwReportRouting.h"
#include "kit/IwGfx.h"

#include <cstdio>
#include <string>

namespace {
std::string& LastError() {
    static std::string text;
    return text;
}
} // namespace

const char* iwos_StatusText(IwStatus status) {
    switch (status) {
    case IW_SUCCESS:
        return "Success";
    case IW_ERR_GENERAL:
        return "General failure";
    case IW_ERR_CORRUPT_FILE:
        return "Corrupt file";
    case IW_ERR_ALLOCATION:
        return "Allocation failure";
    case IW_ERR_FILE_OPEN:
        return "File not opened";
    default:
        return "Error";
    }
}

void iwos_ErrorMessage(IwStatus status, const char* sourceFile, int line, const char* text) {
    std::string file = sourceFile != nullptr ? sourceFile : "";
    size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos) {
        file.erase(0, slash + 1);
    }
    std::string message = "Geometry kit error " + std::to_string(status) + " (" + iwos_StatusText(status) +
                          ") in " + file + " line " + std::to_string(line);
    if (text != nullptr && *text != '\0') {
        message += ": ";
        message += text;
    }
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    LastError() = message;
    message += '\n';
    if (iwgfx_HasDebugPrint()) {
        iwgfx_DebugPrint(message.c_str());
    } else {
        std::fputs(message.c_str(), stderr);
    }
}

std::string iwos_GetLastErrorMessage() {
    return LastError();
}

void iwos_KeepLastErrorMessage(const std::string& message) {
    LastError() = message;
}

void iwos_ClearLastErrorMessage() {
    LastError().clear();
}
