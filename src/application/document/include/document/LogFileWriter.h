#pragma once
// The operation log's file as it is written: whole lines appended in order. Text that cannot be written
// (a full disk, a file size limit, a folder that cannot be made) waits in memory, in order, and goes
// to the file with the next attempt that can write it; a write that stops in the middle of a text is
// undone, so the file never holds part of a line. The writer also holds what is known of the log view
// page's last write. While lines wait or the page cannot be written, LogNotice() says so: a text for
// the status bar, shown without stopping the caller.

#include <cstddef>
#include <deque>
#include <string>

namespace document {

class LogFileWriter {
public:
    // What an append changed.
    enum class Change {
        None,
        Failed,    // the file was written until now, and this text could not be
        Recovered, // text that had waited is in the file now, and nothing waits any longer
    };

    LogFileWriter();
    // A last attempt; text that still cannot be written goes to standard error with the file's name.
    ~LogFileWriter();
    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

    // Queues text (one or more whole lines) for the file at path, creating its folder when missing,
    // and writes all waiting text that the file takes, oldest first.
    Change Append(const std::string& path, std::string text);
    // Writes the waiting text now; true when none waits afterwards.
    bool Flush();

    // Texts not yet in the file, and the number of them that the last recovery wrote.
    size_t Waiting() const { return waiting_.size(); }
    size_t RecoveredTexts() const { return recovered_; }
    // Why the last attempt failed; empty while the file is written.
    const std::string& Error() const { return error_; }

    // The outcome of the log view page's last write: errorNumber 0 when it was written whole.
    void NotePageWrite(const std::string& pagePath, int errorNumber);
    bool PageWritten() const { return pageError_.empty(); }

    // This writer's part of LogNotice(); empty while all is written.
    std::string Notice() const;

private:
    std::string path_;
    std::deque<std::string> waiting_;
    std::string error_;
    bool failing_ = false;
    size_t recovered_ = 0;
    std::string pagePath_;
    std::string pageError_;
};

// The notices of every live log writer, one after another; empty when every log is written.
std::string LogNotice();

} // namespace document
