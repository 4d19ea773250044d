#pragma once
// A new file written beside the file it replaces and put in its place only once complete: a reader never
// sees it half written, and a write that fails leaves the earlier file as it was.

#include <string>

namespace afx {

// The temporary file is target.saving-XXXXXX in the target's folder, locked while it is written; those
// of earlier writes of target that were killed midway hold no lock and are removed when a new one is
// made. It gets the mode of the file modeOf when there is one, else of the file it will replace, else what
// the process's umask leaves of newFileMode. Errors are errno values.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string target, unsigned newFileMode = 0666, const std::string& modeOf = {});
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // 0 once the temporary file is made and locked, else why it could not be.
    int Error() const { return m_error; }
    // Where to write the new content (empty when it could not be made).
    const std::string& TemporaryPath() const { return m_temporary; }
    // Flushes the temporary file to the disk, renames it over the target and flushes the folder, so that
    // the new content and then the rename are durable: 0, or the error of the step that failed (the target
    // is replaced unless the flush of the file or the rename failed).
    int Commit();

private:
    std::string m_target;
    std::string m_temporary;
    int m_lock = -1; // the temporary file's descriptor, holding its lock
    int m_error = 0;
    bool m_committed = false;
};

} // namespace afx
