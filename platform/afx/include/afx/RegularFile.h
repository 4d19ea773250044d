#pragma once
// Reading a file found by name in a folder that others write too, where the name may stand for a FIFO,
// a device or a folder, or for a file far larger than its format allows: such a file is refused at once,
// without waiting for a writer and without reading it.

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace afx {

// Opens path with flags (O_RDONLY, O_WRONLY, ...) without waiting for a peer, so that a FIFO that no process
// writes or reads cannot hold the open, fills status with what it is and makes the descriptor blocking
// again for the reads or writes that follow. The descriptor, or -1 with the system's error and why: "it is
// a FIFO that no process reads" or "it cannot be opened (<system's reason>)".
int OpenWithoutWaiting(const std::string& path, int flags, struct stat& status, int& error, std::string& why);

// Opens path for reading when it is a regular file. It is opened without blocking (a FIFO opened for
// reading otherwise waits for a writer for ever) and made blocking again once it is known to be regular.
// The descriptor, or -1 with why: "it cannot be opened (<system's reason>)" or "it is not a regular
// file".
int OpenRegularFile(const std::string& path, std::string& why);

enum class FileRead {
    Read,      // text holds the whole file
    NotOpened, // it cannot be opened: missing, or not readable to this process
    Refused,   // not a regular file, or larger than allowed
    Failed,    // a read failed midway
};

// Reads the whole of the regular file at path into text, refusing one of more than maxBytes without
// reading it; why says what else happened: the reasons of OpenRegularFile, "it is larger than <n>
// bytes" or "it cannot be read (<system's reason>)".
FileRead ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& text,
                         std::string& why);

} // namespace afx
