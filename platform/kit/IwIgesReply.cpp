#include "kit/IwIgesReply.h"

#include "IwIgesBytes.h"
#include "kit/IwBrepData.h"
#include "kit/IwGfx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <streambuf>

namespace {

// A stream's bytes appended to a string as they are written (no buffer of its own, so that values appended
// to the string directly stay in order with the stream's).
class AppendingBuffer : public std::streambuf {
public:
    explicit AppendingBuffer(std::string& out) : m_out(out) {}

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            m_out.push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        m_out.append(bytes, static_cast<size_t>(count));
        return count;
    }

private:
    std::string& m_out;
};

// A stream over bytes held elsewhere, with positions from their start (the B-rep readers find the end by a
// seek).
class ViewBuffer : public std::streambuf {
public:
    explicit ViewBuffer(std::string_view bytes) {
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }

protected:
    pos_type seekoff(off_type offset, std::ios::seekdir from, std::ios::openmode which) override {
        const off_type size = egptr() - eback();
        const off_type base = from == std::ios::beg ? 0 : from == std::ios::cur ? gptr() - eback() : size;
        if ((which & std::ios::in) == 0 || offset < -base || offset > size - base) {
            return pos_type(off_type(-1));
        }
        setg(eback(), eback() + base + offset, egptr());
        return pos_type(base + offset);
    }
    pos_type seekpos(pos_type position, std::ios::openmode which) override {
        return seekoff(off_type(position), std::ios::beg, which);
    }
};

using iwiges_bytes::Get;
using iwiges_bytes::GetText;
using iwiges_bytes::Put;
using iwiges_bytes::PutText;

bool Damaged(std::string& why, const char* what) {
    why = std::string("The translated objects cannot be handed back (") + what + ")";
    return false;
}

// The fixed fields and texts at the front of a result's body, taken from rest.
bool ReadFields(std::string_view& rest, IwIgesOutcome& outcome, std::string& why) {
    int64_t status = 0;
    int32_t found = 0, read = 0;
    if (!Get(rest, status) || !Get(rest, found) || !Get(rest, read)) {
        return Damaged(why, "the result ends within its status");
    }
    if (found < 0 || read < 0) {
        return Damaged(why, "a negative count of faces");
    }
    if (!GetText(rest, outcome.report.reason) || !GetText(rest, outcome.lastError)) {
        return Damaged(why, "a text runs past the result's end");
    }
    uint64_t notices = 0;
    if (!Get(rest, notices)) {
        return Damaged(why, "the result ends before its notices");
    }
    // Each notice takes at least its length.
    if (notices > rest.size() / sizeof(uint64_t)) {
        return Damaged(why, "more notices than the result holds");
    }
    for (uint64_t i = 0; i < notices; ++i) {
        if (!GetText(rest, outcome.report.notices.emplace_back())) {
            return Damaged(why, "a text runs past the result's end");
        }
    }
    outcome.status = static_cast<IwStatus>(status);
    outcome.report.facesFound = found;
    outcome.report.facesRead = read;
    return true;
}

// The count before a list of objects; each object takes at least one byte.
bool GetCount(std::istream& in, std::string_view body, uint64_t& count) {
    if (!in.read(reinterpret_cast<char*>(&count), sizeof count)) {
        return false;
    }
    const std::streamoff here = in.tellg();
    return here >= 0 && count <= body.size() - static_cast<uint64_t>(here);
}

bool ReadObjects(IwContext& context, std::string_view body, size_t at, IwIgesOutcome& outcome,
                 std::string& why) {
    ViewBuffer buffer(body);
    std::istream in(&buffer);
    in.seekg(static_cast<std::streamoff>(at));
    uint64_t count = 0;
    if (!GetCount(in, body, count)) {
        return Damaged(why, "more surfaces than the result holds");
    }
    for (uint64_t i = 0; i < count; ++i) {
        IwSurface* surface = nullptr;
        if (IwBrepData::ReadSurfaceFromFile(context, surface, in, IwFileType_Binary) != IW_SUCCESS ||
            surface == nullptr) {
            return Damaged(why, "a surface does not read");
        }
        outcome.surfaces.Add(surface);
    }
    if (!GetCount(in, body, count)) {
        return Damaged(why, "more breps than the result holds");
    }
    for (uint64_t i = 0; i < count; ++i) {
        IwBrepData* data = nullptr;
        if (IwBrepData::ReadFromStream(context, in, data, IwFileType_Binary) != IW_SUCCESS ||
            data == nullptr) {
            return Damaged(why, "a brep does not read");
        }
        const std::unique_ptr<IwBrepData> owned(data);
        std::unique_ptr<IwBrep> brep(new (context) IwBrep(context));
        if (brep->AdoptTopology(std::move(owned->m_tables), std::move(owned->m_uvCurves),
                                std::move(owned->m_curves3d), std::move(owned->m_surfaces)) != IW_SUCCESS) {
            return Damaged(why, "a brep's topology is not whole");
        }
        if (std::isfinite(owned->m_dBrepTolerance) && owned->m_dBrepTolerance > 0.0) {
            brep->SetTolerance(owned->m_dBrepTolerance);
        }
        brep->SetAllowComposites(owned->m_lAllowComposites);
        outcome.breps.Add(brep.release());
    }
    const std::streamoff end = in.tellg();
    if (end < 0 || static_cast<uint64_t>(end) != body.size()) {
        return Damaged(why, "bytes after the last brep");
    }
    return true;
}

constexpr size_t kChunk = size_t{1} << 16;

} // namespace

IwIgesOutcome::~IwIgesOutcome() {
    DeleteAll(surfaces);
    DeleteAll(breps);
}

void iwiges_AppendMessageHeader(std::string& out, char kind, uint64_t size) {
    out.push_back(kind);
    Put<uint64_t>(out, size);
}

bool iwiges_WriteOutcome(std::string& out, IwContext& context, const IwIgesOutcome& outcome) {
    Put<int64_t>(out, outcome.status);
    Put<int32_t>(out, outcome.report.facesFound);
    Put<int32_t>(out, outcome.report.facesRead);
    PutText(out, outcome.report.reason);
    PutText(out, outcome.lastError);
    Put<uint64_t>(out, outcome.report.notices.size());
    for (const std::string& notice : outcome.report.notices) {
        PutText(out, notice);
    }
    AppendingBuffer buffer(out);
    std::ostream stream(&buffer);
    bool written = true;
    Put<uint64_t>(out, static_cast<uint64_t>(outcome.surfaces.GetSize()));
    for (const IwSurface* surface : outcome.surfaces) {
        written = written && IwBrepData::WriteSurfaceToFile(surface, stream, IwFileType_Binary) == IW_SUCCESS;
    }
    Put<uint64_t>(out, static_cast<uint64_t>(outcome.breps.GetSize()));
    for (const IwBrep* brep : outcome.breps) {
        // The translation gives its breps no attributes: the stream of the first version holds them whole.
        IwBrepData data(context, 1);
        written = written && data.FromBrep(*brep) == IW_SUCCESS &&
                  data.WriteToStream(stream, IwFileType_Binary) == IW_SUCCESS;
    }
    return written && stream.good();
}

bool iwiges_ReadOutcome(IwContext& context, std::string_view body, IwIgesOutcome& outcome,
                        std::string& why) noexcept {
    bool read = false;
    try {
        std::string_view rest = body;
        read = ReadFields(rest, outcome, why) &&
               ReadObjects(context, body, body.size() - rest.size(), outcome, why);
    } catch (const std::bad_alloc&) {
        read = Damaged(why, "out of memory");
    } catch (...) {
        read = Damaged(why, "the objects do not read");
    }
    if (!read) {
        DeleteAll(outcome.surfaces);
        DeleteAll(outcome.breps);
    }
    return read;
}

IwIgesReplyReader::IwIgesReplyReader(uint64_t allowance) : m_allowance(allowance) {}

bool IwIgesReplyReader::Refuse(const std::string& why) {
    if (m_refusal.empty()) {
        m_refusal = why;
    }
    return false;
}

void IwIgesReplyReader::Reserve(size_t bytes) {
    if (m_end + bytes <= m_capacity) {
        return;
    }
    // The bytes not yet handled move to the start.
    if (m_begin > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end + bytes <= m_capacity) {
        return;
    }
    const size_t capacity = m_end + bytes;
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (m_end > 0) {
        std::memcpy(grown.get(), m_buffer.get(), m_end);
    }
    m_buffer = std::move(grown);
    m_capacity = capacity;
}

std::span<char> IwIgesReplyReader::Room() {
    if (m_begin == m_end) {
        m_begin = m_end = 0;
    }
    const size_t held = m_end - m_begin;
    size_t lacking = 1;
    if (held >= kIwIgesMessageHeader) {
        uint64_t size = 0;
        std::memcpy(&size, m_buffer.get() + m_begin + 1, sizeof size);
        // Took() checked the length against the allowance.
        lacking = static_cast<size_t>(kIwIgesMessageHeader + size - held);
    }
    // A chunk at a time, more for a long message but never more than twice what of it came, or what the
    // buffer already has room for.
    const size_t want = std::max(std::min(lacking, std::max({kChunk, held, m_capacity - m_end})), kChunk);
    Reserve(want);
    return {m_buffer.get() + m_end, want};
}

bool IwIgesReplyReader::Took(size_t count) {
    if (!Reading()) {
        return false;
    }
    m_end += count;
    m_total += count;
    while (m_end - m_begin >= kIwIgesMessageHeader) {
        const char* message = m_buffer.get() + m_begin;
        const size_t held = m_end - m_begin;
        const char kind = message[0];
        uint64_t size = 0;
        std::memcpy(&size, message + 1, sizeof size);
        if (kind != kIwIgesText && kind != kIwIgesResult && kind != kIwIgesLastResult) {
            return Refuse("The IGES translator's reply is damaged (a message of unknown kind)");
        }
        // The reply up to this message's end.
        const uint64_t before = m_total - held;
        if (before + kIwIgesMessageHeader > m_allowance ||
            size > m_allowance - before - kIwIgesMessageHeader) {
            return Refuse("The IGES translator's reply is larger than the read's allowance of " +
                          std::to_string(m_allowance) + " bytes");
        }
        if (held - kIwIgesMessageHeader < size) {
            return true;
        }
        const size_t body = m_begin + kIwIgesMessageHeader;
        m_begin = body + static_cast<size_t>(size);
        if (kind == kIwIgesText) {
            iwgfx_DebugPrint(std::string(m_buffer.get() + body, static_cast<size_t>(size)).c_str());
            continue;
        }
        if (m_begin != m_end) {
            return Refuse("The IGES translator's reply is damaged (bytes after its result)");
        }
        m_answered = true;
        m_last = kind == kIwIgesLastResult;
        m_begin = body;
        return true;
    }
    if (m_total > m_allowance) {
        return Refuse("The IGES translator's reply is larger than the read's allowance of " +
                      std::to_string(m_allowance) + " bytes");
    }
    return true;
}

std::string_view IwIgesReplyReader::Result() const {
    return m_answered ? std::string_view(m_buffer.get() + m_begin, m_end - m_begin) : std::string_view();
}
