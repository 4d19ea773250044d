#pragma once

// Reading and writing the kit's text and binary streams: whole-line reads of at most 255 characters, value
// reads with the end-of-line skip, little-endian binary values, and bounds on counts by the bytes left.
// Text numbers are read and written in the C locale for as long as the reader or writer lives.

#include "kit/IwContext.h"
#include "kit/IwFileFormat.h"
#include "kit/IwStatus.h"
#include "numtext/CLocale.h"

#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace afx {
class ReplacingFile;
}

class IwStreamIn {
public:
    IwStreamIn(IwContext& context, std::istream& stream, const IwFileOptions& options);

    IwContext& context;
    std::istream& stream;
    IwFileOptions options;
    bool text() const { return options.type == IwFileType_Text; }
    bool attributed() const { return options.version > 30; }

    // Text: one whole line without its line end (a carriage return before it is dropped). Lines longer than
    // 255 characters, and the end of the stream, fail.
    bool Line(std::string& line);
    // Text: a line that must read exactly `expected`.
    bool ExpectLine(const char* expected);
    // Text: a line holding an integer followed by exactly `suffix`.
    bool CountLine(const char* suffix, int64_t& value);
    // Text: whitespace-separated values.
    bool Value(int64_t& value);
    bool Value(double& value);
    // Text: consumes up to and including the next line feed; more than 1000 characters, a byte 0xFF or the
    // end of the stream is a corrupt file.
    bool SkipRestOfLine();

    // Binary little-endian values.
    bool I16(int16_t& value);
    bool I32(int32_t& value);
    bool U32(uint32_t& value);
    bool F64(double& value);

    // Either form: a value that must fit the field's type.
    bool ReadU32(uint32_t& value);
    bool ReadI32(int32_t& value);
    bool ReadDouble(double& value);

    // A count that must be at least 0 and leave room for count items of at least itemBytes bytes each.
    // Where the stream's end is unknown (a pipe) the count stays unbounded: see Presize.
    bool CheckCount(int64_t count, int64_t itemBytes, const char* what);
    // How many of count items (passed CheckCount) an array may be sized for before they are read: all of
    // them where the stream's end is known, else a few, the array then growing as the items arrive, so
    // that a count the stream does not back costs no more memory than the bytes that came.
    int Presize(int64_t count) const;

    // Records the first failure with its report; later ones keep the first.
    bool Fail(IwStatus status, const std::string& text);
    IwStatus status() const { return m_status; }
    // The text of the first failure, without its line end; empty while there is none.
    const std::string& failure() const { return m_failure; }

private:
    int64_t Remaining();
    numtext::CLocaleScope m_cLocale;
    numtext::ClassicStreamScope m_classic{stream};
    int64_t m_end = -1;
    IwStatus m_status = IW_SUCCESS;
    std::string m_failure;
};

class IwStreamOut {
public:
    IwStreamOut(std::ostream& out, const IwFileOptions& fileOptions) : stream(out), options(fileOptions) {}

    std::ostream& stream;
    IwFileOptions options;
    bool text() const { return options.type == IwFileType_Text; }
    bool attributed() const { return options.version > 30; }

    void I16(int16_t value);
    void I32(int32_t value);
    void U32(uint32_t value);
    void F64(double value);
    bool good() const { return stream.good(); }

private:
    numtext::CLocaleScope m_cLocale;
    numtext::ClassicStreamScope m_classic{stream};
};

// A file opened for reading only when it is a regular file: a FIFO, a device or a folder is refused before
// anything is read, so that a pipe without a writer cannot hold the open for ever. The file is opened
// without blocking and then examined, so that what is read is what was examined.
class IwFileIn {
public:
    explicit IwFileIn(const std::string& path);
    ~IwFileIn();
    IwFileIn(const IwFileIn&) = delete;
    IwFileIn& operator=(const IwFileIn&) = delete;

    bool is_open() const { return m_buffer != nullptr; }
    std::istream& stream() { return m_stream; }
    // Why the file was not opened, as "it cannot be opened (<system's reason>)" or "it is not a regular
    // file"; empty when it is open.
    const std::string& why() const { return m_why; }

private:
    std::unique_ptr<std::streambuf> m_buffer;
    std::istream m_stream{nullptr};
    std::string m_why;
};

// A file opened for writing without waiting for a reader: a FIFO that no process reads, or a folder, is
// refused at once instead of holding the open. A regular file (or none yet) is replaced whole: the bytes go
// to a new file beside it, which takes its place only when Close succeeds, so that a write that fails or is
// abandoned leaves the earlier file as it was. Appending writes to the file itself, and what is no regular
// file (a device, a FIFO with a reader) is written where it is.
class IwFileOut {
public:
    enum class Mode { Replace, Append };
    IwFileOut(const std::string& path, Mode mode);
    // An open file that was not closed is abandoned: a replacement is removed.
    ~IwFileOut();
    IwFileOut(const IwFileOut&) = delete;
    IwFileOut& operator=(const IwFileOut&) = delete;

    bool is_open() const { return m_buffer != nullptr; }
    std::ostream& stream() { return m_stream; }
    // Writes out what is buffered, closes the file and puts a replacement in its place; false with the
    // reason in why when its bytes could not be written (a full disk) or the replacement not made.
    bool Close();
    // Why the file was not opened or written, as "it cannot be opened (<system's reason>)", "it is a FIFO
    // that no process reads", "its bytes cannot be written" or "it cannot be replaced (<system's
    // reason>)"; empty while all is well.
    const std::string& why() const { return m_why; }

private:
    std::unique_ptr<afx::ReplacingFile> m_replacing;
    std::unique_ptr<std::streambuf> m_buffer;
    std::ostream m_stream{nullptr};
    std::string m_why;
};
