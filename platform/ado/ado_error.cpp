#include "ado/ado_error.h"

namespace ado {

int32_t ErrorNumberFromSqlite(int extendedCode) {
    return static_cast<int32_t>(0x80040000u | (static_cast<uint32_t>(extendedCode) & 0xFFFFu));
}

int SqlitePrimaryCode(int32_t number) {
    if ((static_cast<uint32_t>(number) & 0xFFFF0000u) != 0x80040000u)
        return -1;
    return static_cast<int>(static_cast<uint32_t>(number) & 0xFFu);
}

std::string RunTimeErrorText(int32_t number) {
    switch (number) {
    case kErrOverflow:
        return "Overflow";
    case kErrSubscriptOutOfRange:
        return "Subscript out of range";
    case kErrTypeMismatch:
        return "Type mismatch";
    case kErrInvalidUseOfNull:
        return "Invalid use of Null";
    default:
        return "Application-defined or object-defined error";
    }
}

void ThrowRunTime(int32_t number) {
    throw Error(number, RunTimeErrorText(number));
}

} // namespace ado
