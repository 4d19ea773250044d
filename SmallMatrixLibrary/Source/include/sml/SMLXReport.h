// Failure reports and debug text of the small matrix library.
// A violated precondition is reported to a replaceable handler (default: a line on stderr, then abort).
// Checks that guard memory stop the program when the handler returns; the other checks carry on.
#pragma once

using SMLXAssertHandler = void (*)(const char* expression, const char* file, int line);
using SMLXDebugOutputHandler = void (*)(const char* text);

// Both setters return the handler they replace; null restores the default.
SMLXAssertHandler SMLXSetAssertHandler(SMLXAssertHandler handler);
SMLXDebugOutputHandler SMLXSetDebugOutputHandler(SMLXDebugOutputHandler handler);

void SMLXAssertFailed(const char* expression, const char* file, int line);
[[noreturn]] void SMLXRequireFailed(const char* expression, const char* file, int line);
void SMLXDebugOutput(const char* text);

// Reported; the operation goes on when the handler returns.
#define SMLX_CHECK(cond, text) ((cond) ? (void)0 : SMLXAssertFailed(text, __FILE__, __LINE__))
// Reported; the program stops when the handler returns.
#define SMLX_REQUIRE(cond, text) ((cond) ? (void)0 : SMLXRequireFailed(text, __FILE__, __LINE__))
