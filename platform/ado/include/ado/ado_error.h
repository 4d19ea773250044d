// Errors of the database layer: a number and a description, thrown as one exception type.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ado {

// Run-time error numbers raised by conversions and by callers' range checks.
inline constexpr int32_t kErrOverflow = 6;
inline constexpr int32_t kErrSubscriptOutOfRange = 9;
inline constexpr int32_t kErrTypeMismatch = 13;
inline constexpr int32_t kErrInvalidUseOfNull = 94;

// Failure codes of the layer itself (negative as signed 32-bit numbers).
inline constexpr int32_t kErrConnectionClosed = static_cast<int32_t>(0x800A0E78u);
inline constexpr int32_t kErrNoCurrentRow = static_cast<int32_t>(0x800A0BCDu);
inline constexpr int32_t kErrColumnNotFound = static_cast<int32_t>(0x800A0CC1u);
inline constexpr int32_t kErrRecordsetClosed = static_cast<int32_t>(0x800A0E79u);
inline constexpr int32_t kErrUnexpected = static_cast<int32_t>(0x80004005u);
// A commit that went into a file no longer at the connection's path.
inline constexpr int32_t kErrFileMoved = static_cast<int32_t>(0x800A0E7Au);
// The database file was deleted or replaced under an open connection, which now reaches the file at
// its path; the description tells what became of the old file's contents.
inline constexpr int32_t kErrFileReplaced = static_cast<int32_t>(0x800A0E7Bu);

// The number that reports an SQLite result code: 0x8004xxxx with the extended code in the low 16 bits.
int32_t ErrorNumberFromSqlite(int extendedCode);
// The primary SQLite result code that an error number reports, or -1 for another number.
int SqlitePrimaryCode(int32_t number);

class Error : public std::runtime_error {
public:
    Error(int32_t number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    int32_t number() const { return number_; }
    std::string description() const { return what(); }

private:
    int32_t number_;
};

// The description that goes with a run-time error number.
std::string RunTimeErrorText(int32_t number);

[[noreturn]] void ThrowRunTime(int32_t number);

} // namespace ado
