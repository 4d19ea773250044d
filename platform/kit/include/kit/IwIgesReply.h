#pragma once

// What the IGES read's helper process sends back for one read, and the reading of it in the program. The
// helper exists because the translator can go wrong, so its bytes are read as untrusted input: every size and
// count is bounded by the bytes that came and by the read's allowance, memory grows only with the bytes that
// came, a damaged reply is refused with its reason and nothing is thrown.
//
// The reply is a series of messages, each its kind (one byte), the length of its body (8 bytes, this
// machine's order) and the body: the read's debug-print texts as the translation makes them, then one result.
// A result's body holds the read's status (8 bytes), the faces found and read (4 bytes each), the report's
// reason and the last error report (each a length of 8 bytes and its bytes), the count of notices (8 bytes)
// and each notice as such a text, the count of surfaces (8 bytes) and each surface's binary record, the count
// of breps (8 bytes) and each brep's binary B-rep data stream; nothing follows.

#include "kit/IwBrep.h"
#include "kit/IwContext.h"
#include "kit/IwIges.h"
#include "kit/IwStatus.h"
#include "kit/IwSurface.h"
#include "kit/IwTA.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The kinds of message between the program and the helper.
constexpr char kIwIgesRequest = 'Q';    // a read asked of the helper; the program's only message
constexpr char kIwIgesText = 'T';       // a debug-print text
constexpr char kIwIgesResult = 'R';     // the read's outcome; the helper waits for the next request
constexpr char kIwIgesLastResult = 'L'; // the read's outcome; the helper ends after it
constexpr size_t kIwIgesMessageHeader = 1 + sizeof(uint64_t);

// The outcome of one read: what the helper hands back. Owns its surfaces and breps.
struct IwIgesOutcome {
    IwStatus status = IW_ERR_GENERAL;
    IwIgesReport report;
    std::string lastError; // the read's last error report
    IwTA<IwSurface*> surfaces;
    IwTA<IwBrep*> breps;

    IwIgesOutcome() = default;
    IwIgesOutcome(const IwIgesOutcome&) = delete;
    IwIgesOutcome& operator=(const IwIgesOutcome&) = delete;
    ~IwIgesOutcome();
};

// Appends a message's header for a body of size bytes.
void iwiges_AppendMessageHeader(std::string& out, char kind, uint64_t size);

// Appends the outcome as a result's body (its breps as tables, whose curves and surfaces stay theirs); false
// when an object cannot be written.
bool iwiges_WriteOutcome(std::string& out, IwContext& context, const IwIgesOutcome& outcome);

// Rebuilds an outcome from a result's body, its objects in context. False, with the reason in why, when the
// body is not one whole outcome; nothing is thrown and outcome then holds no object.
bool iwiges_ReadOutcome(IwContext& context, std::string_view body, IwIgesOutcome& outcome,
                        std::string& why) noexcept;

// Reads one reply as its bytes come: each text goes to the debug-print receiver as soon as it is whole; the
// reading ends at the result or at a refusal. The bytes go into Room() and are taken by Took(). The reader
// holds the unhandled bytes of a message and the result, no more than twice what came (and a chunk).
class IwIgesReplyReader {
public:
    // A reply of more than allowance bytes is refused.
    explicit IwIgesReplyReader(uint64_t allowance);
    IwIgesReplyReader(const IwIgesReplyReader&) = delete;
    IwIgesReplyReader& operator=(const IwIgesReplyReader&) = delete;

    // Where the next bytes go: at least one byte, and no more than the message under way still lacks once
    // its length is known. Only while Reading().
    std::span<char> Room();
    // Takes the count bytes written to the start of Room(). False once the reply is refused.
    bool Took(size_t count);

    bool Reading() const { return !m_answered && m_refusal.empty(); }
    bool Answered() const { return m_answered; }
    // Whether the helper ends after this result.
    bool Last() const { return m_last; }
    // Why the reply is refused; empty while it is not.
    const std::string& Refusal() const { return m_refusal; }
    // The result's body, once answered.
    std::string_view Result() const;

private:
    bool Refuse(const std::string& why);
    void Reserve(size_t bytes);

    uint64_t m_allowance = 0;
    uint64_t m_total = 0; // bytes of this reply so far
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_begin = 0; // the first byte not yet handled
    size_t m_end = 0;   // one past the last byte that came
    bool m_answered = false;
    bool m_last = false;
    std::string m_refusal;
};
