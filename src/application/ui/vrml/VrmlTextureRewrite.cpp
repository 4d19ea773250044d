#include "ui/vrml/VrmlTextureRewrite.h"

#include <charconv>
#include <vector>

namespace ui::vrml {

namespace {

constexpr std::string_view kCoordinateStart = "coord Coordinate { point [";
constexpr std::string_view kTextureStart = "texCoord TextureCoordinate { point [";
constexpr int kGroupsPerLine = 7;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads up to kGroupsPerLine groups of `perGroup` numbers: numbers of a group separated by white space,
// groups by a comma right after the last number, as "%f %f %f,%f %f %f,..." scans. Independent of locale.
std::vector<float> ScanGroups(std::string_view line, int perGroup) {
    std::vector<float> values;
    size_t pos = 0;
    const size_t limit = static_cast<size_t>(kGroupsPerLine * perGroup);
    while (values.size() < limit) {
        if (!values.empty()) {
            if (values.size() % perGroup == 0) {
                if (pos >= line.size() || line[pos] != ',')
                    break;
                ++pos;
            } else {
                while (pos < line.size() && IsSpace(line[pos]))
                    ++pos;
            }
        }
        while (pos < line.size() && IsSpace(line[pos]))
            ++pos;
        if (pos < line.size() && line[pos] == '+')
            ++pos;
        float value = 0.0f;
        const auto [end, error] = std::from_chars(line.data() + pos, line.data() + line.size(), value);
        if (error != std::errc())
            break;
        values.push_back(value);
        pos = static_cast<size_t>(end - line.data());
    }
    return values;
}

void AppendFixed(std::string& out, double value) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out.append(buffer, error == std::errc() ? end : buffer);
}

// The next line of text from pos, without its end; pos moves past the end (LF, CR or CR LF).
std::string_view NextLine(std::string_view text, size_t& pos) {
    const size_t start = pos;
    while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r')
        ++pos;
    const std::string_view line = text.substr(start, pos - start);
    if (pos < text.size()) {
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
            ++pos;
        ++pos;
    }
    return line;
}

} // namespace

std::optional<RewriteResult> RewriteTextureCoordinates(std::string_view source, int imageWidth,
                                                       int imageHeight, const PixelOfPoint& pixelOf) {
    if (imageWidth <= 0 || imageHeight <= 0)
        return std::nullopt;
    RewriteResult result;
    result.text.reserve(source.size() + source.size() / 8);
    std::vector<float> coordinates;
    enum class Block { None, Coordinates, Texture } block = Block::None;
    size_t nextPoint = 0;
    size_t pos = 0;
    while (pos < source.size()) {
        const std::string_view line = NextLine(source, pos);
        std::string replaced;
        bool replace = false;
        if (line.find(kCoordinateStart) != std::string_view::npos) {
            block = Block::Coordinates;
            coordinates.clear();
        } else if (line.find(kTextureStart) != std::string_view::npos) {
            block = Block::Texture;
            nextPoint = 0;
        } else if (block != Block::None && line.find(']') != std::string_view::npos) {
            block = Block::None;
        } else if (block == Block::Coordinates) {
            const std::vector<float> values = ScanGroups(line, 3);
            if (coordinates.size() + values.size() > static_cast<size_t>(kMaxCoordinateFloats))
                result.pointLimitExceeded = true;
            else
                coordinates.insert(coordinates.end(), values.begin(), values.end());
        } else if (block == Block::Texture) {
            const std::vector<float> values = ScanGroups(line, 2);
            const size_t pairs = values.size() / 2;
            for (size_t i = 0; i < pairs; ++i, ++nextPoint) {
                float u = values[2 * i];
                float v = values[2 * i + 1];
                if (3 * nextPoint + 3 <= coordinates.size()) {
                    float pixel[2] = {0.0f, 0.0f};
                    pixelOf(&coordinates[3 * nextPoint], pixel);
                    u = pixel[0] / static_cast<float>(imageWidth);
                    v = -pixel[1] / static_cast<float>(imageHeight);
                }
                if (i > 0)
                    replaced += ',';
                AppendFixed(replaced, u);
                replaced += ' ';
                AppendFixed(replaced, v);
            }
            replace = pairs > 0;
        }
        result.text.append(replace ? std::string_view(replaced) : line);
        result.text.append("\r\n");
    }
    return result;
}

} // namespace ui::vrml
