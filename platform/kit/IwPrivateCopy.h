#pragma once

// A copy of bytes in a file of the process's own, for a library that reads only from a path: an anonymous
// file in memory, named in no folder, where the system offers one, else a temporary file that only its owner
// may read or write. The copy is removed when the object goes; its path opens it while the object lives.

#include <string>
#include <string_view>

class IwPrivateCopy {
public:
    IwPrivateCopy() = default;
    ~IwPrivateCopy();
    IwPrivateCopy(const IwPrivateCopy&) = delete;
    IwPrivateCopy& operator=(const IwPrivateCopy&) = delete;

    // Writes the bytes into a new copy; false when no copy can be made.
    bool Create(std::string_view bytes);
    const std::string& Path() const { return m_path; }

private:
    void Close();

    int m_fd = -1;
    std::string m_path;
    bool m_onDisk = false; // a temporary file, removed with the copy
};
