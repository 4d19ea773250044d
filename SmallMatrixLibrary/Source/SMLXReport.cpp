#include "sml/SMLXReport.h"

#include <cstdio>
#include <cstdlib>

namespace {

void DefaultAssertHandler(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
    std::fflush(stderr);
    std::abort();
}

void DefaultDebugOutput(const char* text) {
    std::fputs(text, stderr);
}

SMLXAssertHandler assertHandler = &DefaultAssertHandler;
SMLXDebugOutputHandler debugOutputHandler = &DefaultDebugOutput;

} // namespace

SMLXAssertHandler SMLXSetAssertHandler(SMLXAssertHandler handler) {
    SMLXAssertHandler previous = assertHandler;
    assertHandler = handler ? handler : &DefaultAssertHandler;
    return previous;
}

SMLXDebugOutputHandler SMLXSetDebugOutputHandler(SMLXDebugOutputHandler handler) {
    SMLXDebugOutputHandler previous = debugOutputHandler;
    debugOutputHandler = handler ? handler : &DefaultDebugOutput;
    return previous;
}

void SMLXAssertFailed(const char* expression, const char* file, int line) {
    assertHandler(expression, file, line);
}

void SMLXRequireFailed(const char* expression, const char* file, int line) {
    assertHandler(expression, file, line);
    std::abort();
}

void SMLXDebugOutput(const char* text) {
    debugOutputHandler(text);
}
