#include "geometry/MeshFiles.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace meshfiles {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One number at text (white space before it skipped); null when there is none.
const char* ParseNumber(const char* text, const char* end, float& value) {
    while (text < end && IsSpace(*text))
        ++text;
    if (text < end && *text == '+') {
        ++text;
        if (text < end && *text == '-')
            return nullptr;
    }
    if (text >= end)
        return nullptr;
    const auto [next, error] = std::from_chars(text, end, value, std::chars_format::general);
    if (error != std::errc())
        return nullptr;
    return next;
}

bool EndsWithIgs(const std::string& path) {
    if (path.size() < 4)
        return false;
    const char* ext = path.c_str() + path.size() - 4;
    return ext[0] == '.' && (ext[1] | 0x20) == 'i' && (ext[2] | 0x20) == 'g' && (ext[3] | 0x20) == 's';
}

} // namespace

MeshFileName MeshFileFor(const std::string& path) {
    if (!EndsWithIgs(path))
        return {path, false};
    const std::string base = path.substr(0, path.size() - 4);
    std::string raw = base + ".raw";
    std::error_code ec;
    if (!std::filesystem::exists(raw, ec) && std::filesystem::exists(base + ".RAW", ec))
        raw = base + ".RAW";
    return {raw, true};
}

int ParseTriangle(const char* text, float values[9]) {
    const char* end = text + std::strlen(text);
    for (int i = 0; i < 9; ++i) {
        const char* next = ParseNumber(text, end, values[i]);
        if (!next)
            return i;
        text = next;
    }
    return 9;
}

void ReadRawTriangles(std::FILE* file, std::vector<float>& mesh) {
    char line[1000];
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "Object", 6) == 0)
            continue;
        float values[9];
        if (ParseTriangle(line, values) == 9)
            mesh.insert(mesh.end(), values, values + 9);
    }
}

long ReadPcTriangles(std::FILE* file, std::vector<float>& mesh, bool* whole) {
    // A sliding window over the file; a number never spans more than the reserve kept at its end.
    constexpr std::size_t kWindow = 1 << 16;
    constexpr std::size_t kReserve = 512;
    std::vector<char> buffer(kWindow);
    std::size_t begin = 0;
    std::size_t filled = 0;
    bool atEnd = false;
    auto refill = [&] {
        if (atEnd || filled - begin >= kReserve)
            return;
        std::memmove(buffer.data(), buffer.data() + begin, filled - begin);
        filled -= begin;
        begin = 0;
        const std::size_t got = std::fread(buffer.data() + filled, 1, kWindow - filled, file);
        filled += got;
        if (got == 0)
            atEnd = true;
    };

    long records = 0;
    int counter = 0;
    for (;;) {
        float values[9];
        for (int i = 0; i < 9; ++i) {
            refill();
            // Skip white space runs longer than the reserve before reading the number.
            while (begin < filled && IsSpace(buffer[begin])) {
                ++begin;
                refill();
            }
            const char* start = buffer.data() + begin;
            const char* next = ParseNumber(start, buffer.data() + filled, values[i]);
            if (!next) {
                // Only white space left before the end, between two records, is a whole file.
                if (whole)
                    *whole = i == 0 && begin == filled && !std::ferror(file);
                return records;
            }
            begin += static_cast<std::size_t>(next - start);
        }
        ++records;
        if (counter > 99) {
            mesh.insert(mesh.end(), values, values + 9);
            counter = 0;
        } else {
            ++counter;
        }
    }
}

} // namespace meshfiles
