// Turning the exception in flight into a method's result: its number, with its text in errorDescription.
#pragma once

#include "ado/ado_error.h"
#include "ado/connection.h"

#include <cstdint>
#include <new>
#include <string>

namespace kortabase {

// Call only from inside a catch block. Rolls back a transaction that the failure left open.
inline int32_t ResultOfCurrentError(ado::Connection& cnn, std::string& errorDescription) {
    if (cnn.InTransaction()) {
        try {
            cnn.RollbackTrans();
        } catch (...) {
        }
    }
    try {
        throw;
    } catch (const ado::Error& e) {
        // SQLite's read-only results (its primary code 8 in the low byte).
        if ((static_cast<uint32_t>(e.number()) & 0xFFFF0000u) == 0x80040000u && (e.number() & 0xFF) == 8)
            cnn.ReopenBeforeWriting();
        errorDescription = e.description();
        return e.number();
    } catch (const std::bad_alloc&) {
        errorDescription = "Out of memory.";
        return static_cast<int32_t>(0x8007000Eu);
    } catch (const std::exception& e) {
        errorDescription = e.what();
        return ado::kErrUnexpected;
    }
}

} // namespace kortabase
