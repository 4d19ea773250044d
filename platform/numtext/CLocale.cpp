#include "numtext/CLocale.h"

#include <cstdlib>
#include <exception>

namespace numtext {
namespace {

// Marks a stream as failed; never throws, whatever exceptions the stream asks for.
void MarkFailed(std::ios& stream) noexcept {
    try {
        stream.setstate(std::ios::badbit);
    } catch (...) {
    }
}

} // namespace

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

CLocaleScope::CLocaleScope() {
    if (const locale_t c = CLocale(); c != static_cast<locale_t>(nullptr))
        previous_ = uselocale(c);
}

CLocaleScope::~CLocaleScope() {
    if (previous_ != static_cast<locale_t>(nullptr))
        uselocale(previous_);
}

double Strtod(const char* text, char** end) {
    if (const locale_t c = CLocale(); c != static_cast<locale_t>(nullptr))
        return strtod_l(text, end, c);
    return std::strtod(text, end);
}

ClassicStreamScope::ClassicStreamScope(std::ios& stream) : stream_(stream), previous_(stream.getloc()) {
    if (previous_ == std::locale::classic())
        return;
    try {
        stream_.imbue(std::locale::classic());
        changed_ = true;
    } catch (const std::exception&) {
        // The buffer holds bytes it could not write (see the destructor).
        MarkFailed(stream_);
    }
}

ClassicStreamScope::~ClassicStreamScope() {
    if (!changed_)
        return;
    try {
        // A file buffer flushes before it takes a locale; when that flush fails it is left without a
        // character conversion, and a later change of its locale throws.
        stream_.imbue(previous_);
    } catch (const std::exception&) {
        MarkFailed(stream_);
    }
}

} // namespace numtext
