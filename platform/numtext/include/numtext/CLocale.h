// Numbers in files, pages, the log, settings and on the wire are written and read in the C locale,
// whatever locale the program set for its operator: a decimal point, never a comma, and no grouping.
#pragma once

#include <locale.h>

#include <ios>
#include <locale>

namespace numtext {

// The C locale as an object, made once for the process; null only when it could not be made.
locale_t CLocale();

// Holds the C locale on the calling thread for its lifetime, for the printf and scanf families
// (CString::Format included). Scopes nest.
class CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// std::strtod in the C locale: the same texts accepted, the same end and errno.
double Strtod(const char* text, char** end);

// Holds the classic locale on a stream (and its buffer) for its lifetime, whatever locale the stream
// took from the global one when it was made. A scope on a stream that already holds it (a writer inside
// another's) leaves the stream alone: a file buffer whose flush failed refuses every later change of its
// locale.
class ClassicStreamScope {
public:
    explicit ClassicStreamScope(std::ios& stream);
    ~ClassicStreamScope();
    ClassicStreamScope(const ClassicStreamScope&) = delete;
    ClassicStreamScope& operator=(const ClassicStreamScope&) = delete;

private:
    std::ios& stream_;
    std::locale previous_;
    bool changed_ = false;
};

} // namespace numtext
