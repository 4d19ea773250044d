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
        // A read-only file is opened again before the next write; a failure of the file itself (an
        // I/O error, a file that cannot be opened as it is) before the next statement.
        const int code = ado::SqlitePrimaryCode(e.number());
        if (code == 8)
            cnn.ReopenBeforeWriting();
        else if (code == 10 || code == 14)
            cnn.ReopenBeforeNextUse();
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
