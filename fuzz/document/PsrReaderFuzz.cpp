// Reads arbitrary bytes as a repair document file: every input is read or refused, never more. One
// document takes every input and is reset between them.

#include "DocumentSurroundings.h"

#include <cstdint>
#include <new>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::DocumentSurroundings surroundings;
    CMemFile file(data, size);
    try {
        document::ReadDocument(surroundings.Document(), file);
    } catch (const CException&) {
    } catch (const std::bad_alloc&) {
    }
    surroundings.Reset();
    return 0;
}
