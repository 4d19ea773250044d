#include "numtext/CLocale.h"

#include <cstdlib>

namespace numtext {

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

ClassicStreamScope::ClassicStreamScope(std::ios& stream)
    : stream_(stream), previous_(stream.imbue(std::locale::classic())) {}

ClassicStreamScope::~ClassicStreamScope() {
    stream_.imbue(previous_);
}

} // namespace numtext
