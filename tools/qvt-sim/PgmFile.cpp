#include "qvtsim/PgmFile.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qvtsim {

namespace {

// The next header number, skipping white space and comments.
bool HeaderNumber(std::istream& in, unsigned long& value) {
    int c = in.get();
    while (c != EOF && (std::isspace(c) || c == '#')) {
        if (c == '#')
            while (c != EOF && c != '\n')
                c = in.get();
        c = in.get();
    }
    if (c == EOF || !std::isdigit(c))
        return false;
    value = 0;
    while (c != EOF && std::isdigit(c)) {
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 100000)
            return false;
        c = in.get();
    }
    return c != EOF && std::isspace(c); // one white-space character ends the header's last number
}

} // namespace

Image ReadPgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot be opened");
    char magic[2] = {};
    unsigned long cols = 0, rows = 0, maxValue = 0;
    if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '5' || !HeaderNumber(in, cols) ||
        !HeaderNumber(in, rows) || !HeaderNumber(in, maxValue))
        throw std::runtime_error(path + ": not a binary PGM file");
    if (maxValue != 255 || cols == 0 || rows == 0 || cols > 16384 || rows > 16384)
        throw std::runtime_error(path + ": only 8-bit images of 1 to 16384 pixels a side are served");
    Image image;
    image.cols = static_cast<uint32_t>(cols);
    image.rows = static_cast<uint32_t>(rows);
    image.pixels.resize(static_cast<size_t>(cols) * rows);
    if (!in.read(image.pixels.data(), static_cast<std::streamsize>(image.pixels.size())))
        throw std::runtime_error(path + ": the pixels end early");
    return image;
}

} // namespace qvtsim
