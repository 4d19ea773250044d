#pragma once

// The calls that make a file durable, as this process makes them while a recording runs: each fsync with
// the path of what it flushes (and a regular file's size then), each rename with both paths. This test
// program's own fsync and rename take the place of the C library's for every library it loads, and pass each
// call on to it.

#include <string>
#include <vector>

namespace kittest {

class FileSyncCalls {
public:
    FileSyncCalls();
    ~FileSyncCalls();
    FileSyncCalls(const FileSyncCalls&) = delete;
    FileSyncCalls& operator=(const FileSyncCalls&) = delete;

    // "fsync <path> <size>" (a folder: "fsync <path>") and "rename <from> <to>", in the order made.
    std::vector<std::string> Calls() const;
};

} // namespace kittest
