#include "document/LogFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace document {
namespace {

// Never destroyed: a document may outlive the program's static objects.
std::vector<const LogFileWriter*>& LiveWriters() {
    static auto* writers = new std::vector<const LogFileWriter*>;
    return *writers;
}

// Appends text whole to the open file of size bytes, or leaves the file as it was: a write that
// stops part way is cut off again. False with the reason in error.
bool AppendWhole(int fd, const std::string& text, off_t& size, int& error) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            if (done > 0 && ::ftruncate(fd, size) != 0)
                error = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    size += static_cast<off_t>(done);
    return true;
}

} // namespace

LogFileWriter::LogFileWriter() {
    LiveWriters().push_back(this);
}

LogFileWriter::~LogFileWriter() {
    auto& writers = LiveWriters();
    writers.erase(std::remove(writers.begin(), writers.end(), this), writers.end());
    if (Flush())
        return;
    std::fprintf(stderr, "varnolux: %zu lines of the log could not be written to %s (%s):\n", waiting_.size(),
                 path_.c_str(), error_.c_str());
    for (const std::string& text : waiting_)
        std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

LogFileWriter::Change LogFileWriter::Append(const std::string& path, std::string text) {
    path_ = path;
    const size_t waitedBefore = waiting_.size();
    waiting_.push_back(std::move(text));
    const bool wasFailing = failing_;
    const bool written = Flush();
    if (!wasFailing && failing_)
        return Change::Failed;
    if (wasFailing && written) {
        recovered_ = waitedBefore;
        return Change::Recovered;
    }
    return Change::None;
}

bool LogFileWriter::Flush() {
    if (waiting_.empty())
        return true;
    int error = 0;
    const std::filesystem::path file(path_);
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = errno;
    } else {
        off_t size = st.st_size;
        while (!waiting_.empty() && AppendWhole(fd, waiting_.front(), size, error))
            waiting_.pop_front();
    }
    if (fd >= 0 && ::close(fd) != 0 && error == 0)
        error = errno;
    failing_ = !waiting_.empty();
    error_ = failing_ ? std::strerror(error != 0 ? error : EIO) : "";
    return !failing_;
}

void LogFileWriter::NotePageWrite(const std::string& pagePath, int errorNumber) {
    pagePath_ = pagePath;
    pageError_ = errorNumber == 0 ? "" : std::strerror(errorNumber);
}

std::string LogFileWriter::Notice() const {
    std::string notice;
    if (!waiting_.empty())
        notice = "The log file " + path_ + " cannot be written (" + error_ +
                 "): " + std::to_string(waiting_.size()) + " lines wait in memory";
    if (!pageError_.empty())
        notice += (notice.empty() ? "" : "; ") + std::string("the log view page ") + pagePath_ +
                  " cannot be written (" + pageError_ + ")";
    return notice;
}

std::string LogNotice() {
    std::string notice;
    for (const LogFileWriter* writer : LiveWriters()) {
        const std::string one = writer->Notice();
        if (!one.empty())
            notice += (notice.empty() ? "" : "  |  ") + one;
    }
    return notice;
}

} // namespace document
