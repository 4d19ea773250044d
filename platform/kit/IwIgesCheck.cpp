#include "kit/IwIgesCheck.h"

#include "IwIgesLayouts.h"

#include "numtext/CLocale.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int64_t kMaxIndex = 1000000;
constexpr int64_t kMaxDegree = 64;

bool Fail(std::string& why, const std::string& text) {
    why = text;
    return false;
}

// An integer written in a field or a parameter; blank reads as 0, spaces around it are allowed.
bool ParseInteger(std::string_view text, int64_t& value) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        value = 0;
        return true;
    }
    // strtoll reads up to a nul: a short text is copied onto the stack, a long one onto the heap.
    text.remove_prefix(start);
    char small[64];
    std::string large;
    const char* digits = small;
    if (text.size() < sizeof small) {
        std::memcpy(small, text.data(), text.size());
        small[text.size()] = '\0';
    } else {
        large.assign(text);
        digits = large.c_str();
    }
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(digits, &end, 10);
    while (end != nullptr && *end == ' ') {
        ++end;
    }
    if (errno != 0 || end == nullptr || *end != '\0') {
        return false;
    }
    value = parsed;
    return true;
}

// An integer field of the directory section (columns first .. first + 7).
bool Field(std::string_view line, size_t first, int64_t& value) {
    return ParseInteger(line.substr(first, 8), value);
}

// What the checks need of one entity's free-format parameters: each of them up to the record delimiter (the
// entity's type first, at index 0), and the first written as a number too large for the translator.
struct Parameters {
    bool ended = false;     // the record delimiter was reached
    int64_t notFinite = -1; // index of the first parameter that is no finite double, -1 none
    std::vector<std::string_view> list;

    void Clear() {
        ended = false;
        notFinite = -1;
        list.clear();
    }
};

bool NotFinite(std::string_view param);

// Scans free-format parameter text at the delimiters, honouring Hollerith strings (nH...), up to the record
// delimiter, in one pass. A Hollerith string that runs past the text leaves no parameters at all. The list's
// storage is reused from one entity to the next.
void ScanParameters(std::string_view text, char delimiter, char end, Parameters& params) {
    params.Clear();
    size_t start = 0;
    bool count = false; // the parameter so far is only digits and spaces, and not empty
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == delimiter || c == end) {
            const std::string_view param = text.substr(start, i - start);
            if (params.notFinite < 0 && NotFinite(param)) {
                params.notFinite = static_cast<int64_t>(params.list.size());
            }
            params.list.push_back(param);
            start = i + 1;
            count = false;
            if (c == end) {
                params.ended = true;
                break;
            }
            continue;
        }
        if (c == 'H' && count) {
            const std::string digits(text.substr(start, i - start));
            long length = std::strtol(digits.c_str(), nullptr, 10);
            if (length < 0 || static_cast<size_t>(length) > text.size() - i - 1) {
                params.Clear();
                return;
            }
            i += static_cast<size_t>(length);
            count = false;
            continue;
        }
        count = (i == start || count) && ((c >= '0' && c <= '9') || c == ' ');
    }
}

bool Integer(const Parameters& params, size_t index, int64_t& value) {
    return index < params.list.size() && ParseInteger(params.list[index], value);
}

// How the translator's parameter reader classes a parameter, character by character: it reads a number only
// from an integer or a real (a blank one as 0), and leaves what it was to read untouched for anything else.
enum class Written { Blank, Integer, Real, Other };

Written WrittenAs(std::string_view param) {
    enum { Blank, Int, Sign, Real, Exp, RealExp, IntExp, Other } state = Blank;
    for (size_t i = 0; i < param.size() && state != Other; ++i) {
        const char c = param[i];
        if (c >= '0' && c <= '9') {
            state = state == Blank ? Int : state == Exp ? RealExp : state;
        } else if (c == '+' || c == '-') {
            state = state == Blank ? Sign : (state == Exp || state == IntExp) ? state : Other;
        } else if (c == '.') {
            state = (state == Blank || state == Int || state == Sign) ? Real : Other;
        } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
            state = state == Real ? Exp : (state == Int || state == Sign) ? IntExp : Other;
        } else if (c == ' ') {
            // Leading and trailing blanks only.
            if (state != Blank && param.find_first_not_of(' ', i) != std::string_view::npos) {
                state = Other;
            }
        } else {
            state = Other; // a Hollerith string among them
        }
    }
    switch (state) {
    case Blank:
        return Written::Blank;
    case Int:
    case Sign:
        return Written::Integer;
    case Real:
    case RealExp:
    case IntExp:
        return Written::Real;
    default:
        return Written::Other;
    }
}

// A run of parameters that the translator reads as integers or as reals.
struct NumberRun {
    size_t first;
    size_t count;
    bool integers;
};

// Index of the first parameter of the runs that the translator cannot read as the number it expects, -1 none;
// integer tells which kind it expected. Parameters past the entity's last are not looked at.
int64_t FirstNotANumber(const Parameters& params, std::initializer_list<NumberRun> runs, bool& integer) {
    for (const NumberRun& run : runs) {
        const size_t end = std::min(params.list.size(), run.first + run.count);
        for (size_t i = run.first; i < end; ++i) {
            const Written written = WrittenAs(params.list[i]);
            if (written == Written::Other || (run.integers && written == Written::Real)) {
                integer = run.integers;
                return static_cast<int64_t>(i);
            }
        }
    }
    return -1;
}

// A walk of an entity's parameters along its layout (IwIgesLayouts.h). It stops at the first fault, or
// quietly where the parameters end.
struct LayoutWalk {
    enum class Fault { None, CountTooLarge, NegativeCount, NotAnInteger, NotANumber };

    const Parameters& params;
    bool numbers;
    size_t at = 1;
    int64_t counts['H' - 'A' + 1] = {};
    size_t countAt['H' - 'A' + 1] = {};
    Fault fault = Fault::None;
    size_t where = 0; // the parameter at fault

    bool Stop(Fault why, size_t parameter) {
        fault = why;
        where = parameter;
        return false;
    }
};

bool IsCount(char c) {
    return c >= 'A' && c <= 'H';
}

// The next token of a layout from pos on: a simple one, or a whole group with its brackets.
std::string_view NextToken(std::string_view layout, size_t& pos) {
    while (pos < layout.size() && layout[pos] == ' ') {
        ++pos;
    }
    const size_t start = pos;
    if (pos < layout.size() && layout[pos] == '[') {
        for (int depth = 0; pos < layout.size(); ++pos) {
            depth += layout[pos] == '[' ? 1 : layout[pos] == ']' ? -1 : 0;
            if (depth == 0) {
                break;
            }
        }
        ++pos;
    } else {
        while (pos < layout.size() && layout[pos] != ' ') {
            ++pos;
        }
    }
    return layout.substr(start, pos - start);
}

// A group's count letter, the number added to its count and its inner tokens.
struct Group {
    char count;
    int64_t extra;
    std::string_view inner;
};

Group ParseGroup(std::string_view token) {
    Group group{token[1], 0, token.substr(2, token.size() - 3)};
    if (!group.inner.empty() && group.inner[0] == '+') {
        group.extra = group.inner[1] - '0';
        group.inner.remove_prefix(2);
    }
    return group;
}

int64_t Repeat(std::string_view token) {
    const size_t star = token.find('*');
    return star == std::string_view::npos
               ? 1
               : std::strtol(std::string(token.substr(star + 1)).c_str(), nullptr, 10);
}

// Whether the tokens read the count of that letter themselves, at any depth.
bool ReadsCount(std::string_view tokens, char letter) {
    for (size_t pos = 0; pos < tokens.size();) {
        const std::string_view token = NextToken(tokens, pos);
        if (token.empty()) {
            break;
        }
        if (token[0] == '[' ? ReadsCount(ParseGroup(token).inner, letter) : token[0] == letter) {
            return true;
        }
    }
    return false;
}

// How many parameters one pass over the tokens takes at least, with the counts read before it.
int64_t Least(std::string_view tokens, const LayoutWalk& walk) {
    constexpr int64_t kCap = int64_t(1) << 40;
    int64_t least = 0;
    for (size_t pos = 0; pos < tokens.size();) {
        const std::string_view token = NextToken(tokens, pos);
        if (token.empty()) {
            break;
        }
        if (token[0] != '[') {
            least += Repeat(token);
        } else if (const Group group = ParseGroup(token); !ReadsCount(tokens, group.count)) {
            const int64_t count = std::max<int64_t>(0, walk.counts[group.count - 'A'] + group.extra);
            const int64_t each = Least(group.inner, walk);
            least += each == 0 || count <= kCap / each ? count * each : kCap;
        }
        least = std::min(least, kCap);
    }
    return least;
}

bool Walk(std::string_view tokens, LayoutWalk& walk) {
    const std::vector<std::string_view>& list = walk.params.list;
    for (size_t pos = 0; pos < tokens.size();) {
        const std::string_view token = NextToken(tokens, pos);
        if (token.empty()) {
            break;
        }
        if (token[0] == '[') {
            const Group group = ParseGroup(token);
            const int64_t count = walk.counts[group.count - 'A'] + group.extra;
            const int64_t each = Least(group.inner, walk);
            const int64_t left = walk.at < list.size() ? static_cast<int64_t>(list.size() - walk.at) : 0;
            if (count <= 0 || each == 0) {
                continue;
            }
            if (count > left / each) {
                return walk.Stop(LayoutWalk::Fault::CountTooLarge, walk.countAt[group.count - 'A']);
            }
            for (int64_t i = 0; i < count; ++i) {
                if (!Walk(group.inner, walk)) {
                    return false;
                }
            }
            continue;
        }
        for (int64_t n = Repeat(token); n > 0; --n, ++walk.at) {
            if (walk.at >= list.size()) {
                return false;
            }
            const std::string_view param = list[walk.at];
            const char kind = token[0];
            if (IsCount(kind)) {
                int64_t count = 0;
                const bool blank = param.find_first_not_of(' ') == std::string_view::npos;
                if (blank && token.size() == 2 && token[1] == '1') {
                    count = 1;
                } else if (!ParseInteger(param, count)) {
                    return walk.numbers ? walk.Stop(LayoutWalk::Fault::NotAnInteger, walk.at) : false;
                }
                if (count < 0) {
                    return walk.Stop(LayoutWalk::Fault::NegativeCount, walk.at);
                }
                walk.counts[kind - 'A'] = count;
                walk.countAt[kind - 'A'] = walk.at;
            } else if (walk.numbers && kind != 'x') {
                const Written written = WrittenAs(param);
                if (written == Written::Other) {
                    return walk.Stop(kind == 'r' ? LayoutWalk::Fault::NotANumber
                                                 : LayoutWalk::Fault::NotAnInteger,
                                     walk.at);
                }
                if (written == Written::Real && kind != 'r') {
                    return walk.Stop(LayoutWalk::Fault::NotAnInteger, walk.at);
                }
            }
        }
    }
    return true;
}

bool IndexAndDegree(int64_t k, int64_t m) {
    return k >= 1 && k < kMaxIndex && m >= 1 && m <= kMaxDegree && m <= k;
}

// Whether a number written as [sign] digits [. digits] [E or D [sign] digits] certainly stays below the
// largest double: fewer than 300 digits before the point once the exponent is applied.
bool PlainlyFinite(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    int64_t before = 0, digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        ++before;
    }
    digits = before;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
        }
        const size_t first = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i - first < 6; ++i) {
            exponent = exponent * 10 + (text[i] - '0');
        }
        if (i == first) {
            return false;
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    return i == text.size() && before + exponent < 300;
}

// A parameter written as a number (digits, sign, point, exponent E or D) whose value is no finite double: the
// translator would take it as infinite, and some of its curve code never returns on that.
bool NotFinite(std::string_view param) {
    const size_t first = param.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return false;
    }
    param.remove_prefix(first);
    if (PlainlyFinite(param)) {
        return false;
    }
    if (param.find_first_not_of("0123456789+-.EeDd ") != std::string_view::npos ||
        param.find_first_of("0123456789") == std::string_view::npos) {
        return false;
    }
    std::string text(param);
    std::replace(text.begin(), text.end(), 'D', 'E');
    std::replace(text.begin(), text.end(), 'd', 'e');
    return !std::isfinite(numtext::Strtod(text.c_str(), nullptr));
}

// Checks the parameters' numbers, every count of a list against the parameters it claims, and that the
// parameters the translator reads as numbers of the entities it translates are numbers: otherwise it would
// read a list for minutes and gigabytes, or take the geometry from whatever the memory held before.
bool CheckEntity(int64_t type, int64_t form, const Parameters& params, int64_t entry, std::string& why) {
    auto where = [&] {
        return "entity of type " + std::to_string(type) + " at directory entry " + std::to_string(entry);
    };
    if (params.notFinite >= 0) {
        return Fail(why, "IGES " + where() + " holds a number too large for the translator (parameter " +
                             std::to_string(params.notFinite) + ")");
    }
    bool integer = false;
    int64_t notANumber = -1;
    if (type == 126) {
        int64_t k = 0, m = 0;
        if (!Integer(params, 1, k) || !Integer(params, 2, m) || !IndexAndDegree(k, m)) {
            return Fail(why, "IGES " + where() + " has an invalid index or degree");
        }
        // Knots, weights, control points and the parameter range; then the normal of a planar curve.
        const size_t reals = static_cast<size_t>(k + m + 2) + 4 * static_cast<size_t>(k + 1) + 2;
        if (params.list.size() < 7 + reals) {
            return Fail(why, "IGES " + where() + " holds fewer parameters than its counts require");
        }
        notANumber = FirstNotANumber(params, {{1, 6, true}, {7, reals + 3, false}}, integer);
    } else if (type == 128) {
        int64_t k1 = 0, k2 = 0, m1 = 0, m2 = 0;
        if (!Integer(params, 1, k1) || !Integer(params, 2, k2) || !Integer(params, 3, m1) ||
            !Integer(params, 4, m2) || !IndexAndDegree(k1, m1) || !IndexAndDegree(k2, m2) ||
            (k1 + 1) * (k2 + 1) > kMaxIndex) {
            return Fail(why, "IGES " + where() + " has an invalid index or degree");
        }
        // Both knot sequences, weights, control points and both parameter ranges.
        const size_t reals = static_cast<size_t>(k1 + m1 + 2) + static_cast<size_t>(k2 + m2 + 2) +
                             4 * static_cast<size_t>((k1 + 1) * (k2 + 1)) + 4;
        if (params.list.size() < 10 + reals) {
            return Fail(why, "IGES " + where() + " holds fewer parameters than its counts require");
        }
        notANumber = FirstNotANumber(params, {{1, 9, true}, {10, reals, false}}, integer);
    } else {
        int64_t first = 0;
        const IwIgesLayout* layout = iwiges_FindLayout(type, form, Integer(params, 1, first) ? first : -1);
        if (layout == nullptr) {
            return true;
        }
        LayoutWalk walk{params, layout->numbers};
        Walk(layout->parameters, walk);
        auto at = [&] { return " (parameter " + std::to_string(walk.where) + ")"; };
        switch (walk.fault) {
        case LayoutWalk::Fault::None:
            return true;
        case LayoutWalk::Fault::CountTooLarge:
            return Fail(why, "IGES " + where() + " holds fewer parameters than its count requires" + at());
        case LayoutWalk::Fault::NegativeCount:
            return Fail(why, "IGES " + where() + " holds a negative count" + at());
        case LayoutWalk::Fault::NotAnInteger:
        case LayoutWalk::Fault::NotANumber:
            integer = walk.fault == LayoutWalk::Fault::NotAnInteger;
            notANumber = static_cast<int64_t>(walk.where);
            break;
        }
    }
    if (notANumber >= 0) {
        return Fail(why, "IGES " + where() + " holds a parameter that is not " +
                             (integer ? "an integer" : "a number") + " (parameter " +
                             std::to_string(notANumber) + ")");
    }
    return true;
}

// The file's 80-column records, as the translator reads them: a line end (LF, CR or both) ends a record, and
// a line longer than 80 columns holds several records one after another. Blank records are skipped. A
// record of 80 columns is a view into the file's bytes; a shorter one, a view of a copy padded to 80.
struct Records {
    std::vector<std::string_view> lines;
    std::deque<std::string> padded; // the copies of the shorter records
    size_t splitLines = 0;          // lines that held more than one record

    size_t Count() const { return lines.size(); }
    std::string_view Line(size_t i) const { return lines[i]; }
};

bool SplitRecords(std::string_view bytes, Records& records, std::string& why) {
    records.lines.reserve(bytes.size() / 81 + 1);
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t eol = pos;
        while (eol < bytes.size() && bytes[eol] != '\r' && bytes[eol] != '\n') {
            ++eol;
        }
        const std::string_view line = bytes.substr(pos, eol - pos);
        pos = eol + 1;
        int recordsInLine = 0;
        for (size_t first = 0; first < line.size(); first += 80) {
            const std::string_view record = line.substr(first, 80);
            if (std::all_of(record.begin(), record.end(), [](char c) { return c == ' '; })) {
                continue;
            }
            if (record.size() < 73) {
                return Fail(why, "IGES line without a section letter in column 73");
            }
            // Without a number there the translator takes the section from wherever a number ends, and its
            // parser then writes parameters where none belong.
            const size_t number = record.find_first_not_of(' ', 73);
            const size_t digit =
                number != std::string_view::npos && (record[number] == '+' || record[number] == '-')
                    ? number + 1
                    : number;
            if (digit >= record.size() || !std::isdigit(static_cast<unsigned char>(record[digit]))) {
                return Fail(why, "IGES line " + std::to_string(records.Count() + 1) +
                                     " has no sequence number in columns 74-80");
            }
            if (record.size() == 80) {
                records.lines.push_back(record);
            } else {
                records.padded.emplace_back(record);
                records.padded.back().append(80 - record.size(), ' ');
                records.lines.push_back(records.padded.back());
            }
            ++recordsInLine;
        }
        if (recordsInLine > 1) {
            ++records.splitLines;
        }
    }
    return true;
}

} // namespace

IwStatus iwiges_CheckStructure(const std::string& bytes, std::string& why,
                               std::vector<std::string>* tolerated) {
    // Ctrl-Z, the DOS end-of-file mark, ends the file for the translator too.
    const size_t endMark = bytes.find('\x1a');
    Records records;
    if (!SplitRecords(std::string_view(bytes).substr(0, endMark), records, why)) {
        return IW_ERR_GENERAL;
    }
    std::vector<std::string> notices;
    if (records.splitLines > 0) {
        notices.push_back("IGES file without line ends: its lines are read as records of 80 columns");
    }
    std::string g;
    std::vector<std::string_view> directory, parameters;
    bool terminated = false;
    for (size_t r = 0; r < records.Count(); ++r) {
        const std::string_view line = records.Line(r);
        switch (line[72]) {
        case 'S':
            break;
        case 'G':
            g.append(line.substr(0, 72));
            break;
        case 'D':
            directory.push_back(line);
            break;
        case 'P':
            parameters.push_back(line);
            break;
        case 'T':
            terminated = true;
            break;
        default:
            Fail(why, "IGES line with an unknown section letter");
            return IW_ERR_GENERAL;
        }
    }
    if (!terminated || directory.empty() || directory.size() % 2 != 0) {
        Fail(why, "IGES sections are incomplete");
        return IW_ERR_GENERAL;
    }
    char delimiter = ',', end = ';';
    if (g.size() >= 4 && g[0] == '1' && g[1] == 'H') {
        delimiter = g[2];
        if (g.size() >= 7 && g[3] == delimiter && g[4] == '1' && g[5] == 'H') {
            end = g[6];
        }
    }
    // The translator gives each parameter line to the directory entry that the line names in columns 66-72,
    // whatever the entry's own pointer and line count say.
    std::vector<std::vector<int64_t>> linesOf(directory.size() / 2);
    int64_t wrongCounts = 0;
    std::string firstWrongCount;
    for (size_t p = 0; p < parameters.size(); ++p) {
        const int64_t number = static_cast<int64_t>(p) + 1;
        int64_t entry = 0;
        if (!ParseInteger(parameters[p].substr(65, 7), entry) || entry < 1 || entry % 2 == 0 ||
            entry > static_cast<int64_t>(directory.size())) {
            Fail(why, "IGES parameter line " + std::to_string(number) + " belongs to no directory entry");
            return IW_ERR_GENERAL;
        }
        linesOf[static_cast<size_t>(entry / 2)].push_back(number);
    }
    std::string text;
    Parameters params;
    for (size_t d = 0; d < directory.size(); d += 2) {
        const int64_t entry = static_cast<int64_t>(d) + 1;
        int64_t type = 0, pointer = 0, count = 0, form = 0;
        if (!Field(directory[d], 0, type) || !Field(directory[d], 8, pointer) ||
            !Field(directory[d + 1], 24, count)) {
            Fail(why, "IGES directory entry " + std::to_string(entry) + " is not numeric");
            return IW_ERR_GENERAL;
        }
        if (pointer < 1 || pointer > static_cast<int64_t>(parameters.size())) {
            Fail(why, "IGES directory entry " + std::to_string(entry) + " points outside the parameter data");
            return IW_ERR_GENERAL;
        }
        // Its lines must run unbroken from where it points; only a line count that disagrees with them is
        // repaired.
        const std::vector<int64_t>& lines = linesOf[d / 2];
        bool unbroken = !lines.empty() && lines.front() == pointer;
        for (size_t i = 1; unbroken && i < lines.size(); ++i) {
            unbroken = lines[i] == lines[i - 1] + 1;
        }
        if (!unbroken) {
            Fail(why,
                 "IGES directory entry " + std::to_string(entry) + " does not point to its parameter data");
            return IW_ERR_GENERAL;
        }
        text.clear();
        for (int64_t p : lines) {
            text.append(parameters[static_cast<size_t>(p - 1)].substr(0, 64));
        }
        ScanParameters(text, delimiter, end, params);
        if (count != static_cast<int64_t>(lines.size())) {
            // Only whole data is taken in place of the count: a file cut off also leaves fewer lines.
            if (!params.ended) {
                Fail(why,
                     "IGES directory entry " + std::to_string(entry) + " has parameter data that is cut off");
                return IW_ERR_GENERAL;
            }
            if (wrongCounts++ == 0) {
                firstWrongCount = "entry " + std::to_string(entry) + " gives " + std::to_string(count) +
                                  " parameter lines where its parameter data has " +
                                  std::to_string(lines.size());
            }
        }
        // A form number that is no number selects the layouts of form 0.
        if (!Field(directory[d + 1], 32, form)) {
            form = 0;
        }
        if (!CheckEntity(type, form, params, entry, why)) {
            return IW_ERR_GENERAL;
        }
    }
    if (wrongCounts == 1) {
        notices.push_back("IGES directory " + firstWrongCount + ": read with its parameter data");
    } else if (wrongCounts > 1) {
        notices.push_back(
            std::to_string(wrongCounts) +
            " IGES directory entries give a parameter-line count that disagrees with their parameter "
            "data (the first, " +
            firstWrongCount + "): each is read with its parameter data");
    }
    if (tolerated != nullptr) {
        tolerated->insert(tolerated->end(), notices.begin(), notices.end());
    }
    return IW_SUCCESS;
}
