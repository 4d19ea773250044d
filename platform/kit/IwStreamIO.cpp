#include "kit/IwStreamIO.h"

#include "afx/RegularFile.h"
#include "afx/ReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>

namespace {
constexpr int kLineBuffer = 256;
constexpr int kMaxSkip = 1000;
} // namespace

IwStreamIn::IwStreamIn(IwContext& ctx, std::istream& in, const IwFileOptions& opts)
    : context(ctx), stream(in), options(opts) {
    std::streampos here = stream.tellg();
    if (here != std::streampos(-1)) {
        stream.seekg(0, std::ios::end);
        std::streampos end = stream.tellg();
        stream.seekg(here);
        if (end != std::streampos(-1)) {
            m_end = static_cast<int64_t>(end);
        }
    }
    stream.clear();
}

int64_t IwStreamIn::Remaining() {
    if (m_end < 0) {
        return INT64_MAX;
    }
    std::streampos here = stream.tellg();
    return here == std::streampos(-1) ? 0 : m_end - static_cast<int64_t>(here);
}

bool IwStreamIn::Fail(IwStatus status, const std::string& text) {
    if (m_status == IW_SUCCESS) {
        iwos_ErrorMessage(status, __FILE__, __LINE__, text.c_str());
        m_status = status == IW_ERR_CORRUPT_FILE ? IW_ERR_GENERAL : status;
        m_failure = text;
        while (!m_failure.empty() && m_failure.back() == '\n')
            m_failure.pop_back();
        if (status == IW_ERR_CORRUPT_FILE) {
            iwos_ErrorMessage(IW_ERR_GENERAL, __FILE__, __LINE__, nullptr);
        }
    }
    return false;
}

bool IwStreamIn::Line(std::string& line) {
    line.clear();
    for (;;) {
        int c = stream.get();
        if (c == std::char_traits<char>::eof()) {
            return Fail(IW_ERR_CORRUPT_FILE, "Illegal End Of File - Corrupt file\n");
        }
        if (c == '\n') {
            break;
        }
        if (static_cast<int>(line.size()) >= kLineBuffer - 1) {
            return Fail(IW_ERR_GENERAL, "Corrupt file - line longer than 255 characters\n");
        }
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

bool IwStreamIn::ExpectLine(const char* expected) {
    std::string line;
    if (!Line(line)) {
        return false;
    }
    if (line != expected) {
        return Fail(IW_ERR_GENERAL, std::string("Corrupt file - expected \"") + expected + "\"\n");
    }
    return true;
}

bool IwStreamIn::CountLine(const char* suffix, int64_t& value) {
    std::string line;
    if (!Line(line)) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(line.c_str(), &end, 10);
    if (end == line.c_str() || errno != 0 || std::strcmp(end, suffix) != 0) {
        return Fail(IW_ERR_GENERAL, std::string("Corrupt file - expected a count and \"") + suffix + "\"\n");
    }
    value = parsed;
    return true;
}

bool IwStreamIn::Value(int64_t& value) {
    long long v = 0;
    if (!(stream >> v)) {
        return Fail(IW_ERR_GENERAL, "Corrupt file - a value does not read as an integer\n");
    }
    value = v;
    return true;
}

bool IwStreamIn::Value(double& value) {
    if (!(stream >> value)) {
        return Fail(IW_ERR_GENERAL, "Corrupt file - a value does not read as a number\n");
    }
    return true;
}

bool IwStreamIn::SkipRestOfLine() {
    for (int count = 0;; ++count) {
        int c = stream.get();
        if (c == '\n') {
            return true;
        }
        if (count >= kMaxSkip) {
            return Fail(IW_ERR_CORRUPT_FILE, "Corrupt file - No Carriage return in 1000 characters\n");
        }
        if (c == std::char_traits<char>::eof() || c == 0xFF) {
            return Fail(IW_ERR_CORRUPT_FILE, "Illegal End Of File - Corrupt file\n");
        }
    }
}

namespace {
template <typename T>
bool ReadLittle(std::istream& s, T& value) {
    unsigned char bytes[sizeof(T)];
    if (!s.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        return false;
    }
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        bits |= uint64_t(bytes[i]) << (8 * i);
    }
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&value, &bits, 8);
    } else {
        value = static_cast<T>(bits);
    }
    return true;
}

template <typename T>
void WriteLittle(std::ostream& s, T value) {
    uint64_t bits = 0;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&bits, &value, 8);
    } else {
        bits = static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
    }
    char bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    s.write(bytes, sizeof bytes);
}
} // namespace

bool IwStreamIn::I16(int16_t& v) {
    return ReadLittle(stream, v) || Fail(IW_ERR_CORRUPT_FILE, "Illegal End Of File - Corrupt file\n");
}
bool IwStreamIn::I32(int32_t& v) {
    return ReadLittle(stream, v) || Fail(IW_ERR_CORRUPT_FILE, "Illegal End Of File - Corrupt file\n");
}
bool IwStreamIn::U32(uint32_t& v) {
    return ReadLittle(stream, v) || Fail(IW_ERR_CORRUPT_FILE, "Illegal End Of File - Corrupt file\n");
}
bool IwStreamIn::F64(double& v) {
    return ReadLittle(stream, v) || Fail(IW_ERR_CORRUPT_FILE, "Illegal End Of File - Corrupt file\n");
}

bool IwStreamIn::ReadU32(uint32_t& value) {
    if (!text()) {
        return U32(value);
    }
    int64_t v = 0;
    if (!Value(v)) {
        return false;
    }
    if (v < 0 || v > UINT32_MAX) {
        return Fail(IW_ERR_GENERAL, "Corrupt file - an index or count is out of range\n");
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool IwStreamIn::ReadI32(int32_t& value) {
    if (!text()) {
        return I32(value);
    }
    int64_t v = 0;
    if (!Value(v)) {
        return false;
    }
    if (v < INT32_MIN || v > INT32_MAX) {
        return Fail(IW_ERR_GENERAL, "Corrupt file - a value is out of range\n");
    }
    value = static_cast<int32_t>(v);
    return true;
}

bool IwStreamIn::ReadDouble(double& value) {
    return text() ? Value(value) : F64(value);
}

bool IwStreamIn::CheckCount(int64_t count, int64_t itemBytes, const char* what) {
    // Tables are indexed by int.
    if (count < 0 || count > std::numeric_limits<int>::max() ||
        (count > 0 && count > Remaining() / std::max<int64_t>(itemBytes, 1))) {
        return Fail(IW_ERR_GENERAL,
                    std::string("Corrupt file - ") + what + " count is negative or beyond the data\n");
    }
    return true;
}

int IwStreamIn::Presize(int64_t count) const {
    constexpr int64_t kGrowingStart = 1024;
    const int64_t limit = m_end >= 0 ? std::numeric_limits<int>::max() : kGrowingStart;
    return static_cast<int>(std::clamp<int64_t>(count, 0, limit));
}

void IwStreamOut::I16(int16_t v) {
    WriteLittle(stream, v);
}
void IwStreamOut::I32(int32_t v) {
    WriteLittle(stream, v);
}
void IwStreamOut::U32(uint32_t v) {
    WriteLittle(stream, v);
}
void IwStreamOut::F64(double v) {
    WriteLittle(stream, v);
}

namespace {

std::string CannotOpen(int error) {
    return std::string("it cannot be opened (") + std::strerror(error) + ")";
}

} // namespace

IwFileIn::IwFileIn(const std::string& path) {
    const int fd = afx::OpenRegularFile(path, m_why);
    if (fd < 0) {
        return;
    }
    // The buffer owns the descriptor from here on.
    m_buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::in | std::ios::binary);
    m_stream.rdbuf(m_buffer.get());
}

IwFileIn::~IwFileIn() {
    m_stream.rdbuf(nullptr);
}

IwFileOut::IwFileOut(const std::string& path, Mode mode) {
    struct stat status {};
    int error = 0;
    int fd = -1;
    if (mode == Mode::Append) {
        fd = afx::OpenWithoutWaiting(path, O_WRONLY | O_CREAT | O_APPEND, status, error, m_why);
    } else {
        fd = afx::OpenWithoutWaiting(path, O_WRONLY, status, error, m_why);
        // A missing file is made, unless no name is given.
        if (fd < 0 && (error != ENOENT || path.empty())) {
            return;
        }
        m_why.clear();
        if (fd < 0 || S_ISREG(status.st_mode)) {
            if (fd >= 0) {
                ::close(fd);
            }
            // A symbolic link keeps leading to the file, which is replaced where it lies.
            std::error_code unresolved;
            const std::filesystem::path real = std::filesystem::weakly_canonical(path, unresolved);
            m_replacing = std::make_unique<afx::ReplacingFile>(unresolved ? path : real.string());
            if (m_replacing->Error() != 0) {
                m_why = CannotOpen(m_replacing->Error());
                m_replacing.reset();
                return;
            }
            fd = ::open(m_replacing->TemporaryPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) {
                m_why = CannotOpen(errno);
                m_replacing.reset();
                return;
            }
        }
    }
    if (fd < 0) {
        return;
    }
    // The buffer owns the descriptor from here on.
    m_buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out | std::ios::binary);
    m_stream.rdbuf(m_buffer.get());
}

IwFileOut::~IwFileOut() {
    m_stream.rdbuf(nullptr);
}

bool IwFileOut::Close() {
    if (m_buffer == nullptr) {
        return false;
    }
    m_stream.flush();
    const bool written =
        m_stream.good() && static_cast<__gnu_cxx::stdio_filebuf<char>*>(m_buffer.get())->close();
    m_stream.rdbuf(nullptr);
    m_buffer.reset();
    if (!written) {
        m_why = "its bytes cannot be written";
        m_replacing.reset();
        return false;
    }
    if (m_replacing != nullptr) {
        if (const int error = m_replacing->Commit(); error != 0) {
            m_why = std::string("it cannot be replaced (") + std::strerror(error) + ")";
            m_replacing.reset();
            return false;
        }
        m_replacing.reset();
    }
    return true;
}
