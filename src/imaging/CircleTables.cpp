#include "imaging/CircleTables.h"

#include "Message.h"
#include "afx/NativePath.h"
#include "afx/StartupFolder.h"
#include "imaging/ByteStream.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace imaging {

std::vector<uint8_t> DiskInside(int r) {
    const int s = 2 * r + 1;
    std::vector<uint8_t> inside(static_cast<size_t>(s) * static_cast<size_t>(s), 0);
    for (int q = 0; q < s; ++q)
        for (int p = 0; p < s; ++p)
            inside[static_cast<size_t>(q * s + p)] = (p - r) * (p - r) + (q - r) * (q - r) <= r * r;
    return inside;
}

EdgeRing BuildEdgeRing(int r) {
    const int s = 2 * r + 1;
    const std::vector<uint8_t> inside = DiskInside(r);
    auto in = [&](int p, int q) {
        return p >= 0 && q >= 0 && p < s && q < s && inside[static_cast<size_t>(q * s + p)];
    };
    EdgeRing ring;
    for (int q = s - 1; q >= 0; --q)
        for (int p = 0; p < s; ++p) {
            if (!in(p, q))
                continue;
            const bool onBorder = p == 0 || q == 0 || p == s - 1 || q == s - 1;
            if (onBorder || !in(p - 1, q) || !in(p + 1, q) || !in(p, q - 1) || !in(p, q + 1)) {
                ring.dx.push_back(static_cast<int16_t>(p));
                ring.dy.push_back(static_cast<int16_t>(q));
            }
        }
    return ring;
}

void CircleTables::Build() {
    rings_.clear();
    rings_.reserve(kCircleRadii);
    for (int r = 0; r < kCircleRadii; ++r)
        rings_.push_back(BuildEdgeRing(r));
}

bool CircleTables::Load(const std::filesystem::path& file) {
    rings_.clear();
    // A well-formed file is under half a megabyte; anything far larger is not ours.
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > (64u << 20))
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    auto take32 = [&](int64_t& v) {
        if (bytes.size() - pos < 4)
            return false;
        v = static_cast<int32_t>(GetLe32(bytes.data() + pos));
        pos += 4;
        return true;
    };
    int64_t count = 0;
    if (!take32(count) || count != kCircleRadii)
        return false;
    std::vector<EdgeRing> rings(kCircleRadii);
    for (int r = 0; r < kCircleRadii; ++r) {
        const int64_t s = 2 * r + 1;
        int64_t n = 0;
        if (!take32(n) || n < 1 || n > s * s || static_cast<uint64_t>(n) * 4 > bytes.size() - pos)
            return false;
        EdgeRing& ring = rings[static_cast<size_t>(r)];
        ring.dx.resize(static_cast<size_t>(n));
        ring.dy.resize(static_cast<size_t>(n));
        for (int64_t k = 0; k < n; ++k) {
            const auto dx = static_cast<int16_t>(GetLe16(bytes.data() + pos));
            const auto dy = static_cast<int16_t>(GetLe16(bytes.data() + pos + 2));
            pos += 4;
            if (dx < 0 || dy < 0 || dx >= s || dy >= s)
                return false;
            ring.dx[static_cast<size_t>(k)] = dx;
            ring.dy[static_cast<size_t>(k)] = dy;
        }
    }
    rings_ = std::move(rings);
    return true;
}

bool CircleTables::Save(const std::filesystem::path& file) const {
    if (!Ready())
        return false;
    std::vector<uint8_t> bytes;
    auto put32 = [&](uint32_t v) {
        uint8_t b[4];
        PutLe32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    };
    put32(kCircleRadii);
    for (const EdgeRing& ring : rings_) {
        put32(static_cast<uint32_t>(ring.size()));
        for (size_t k = 0; k < ring.size(); ++k) {
            uint8_t b[4];
            PutLe16(b, static_cast<uint16_t>(ring.dx[k]));
            PutLe16(b + 2, static_cast<uint16_t>(ring.dy[k]));
            bytes.insert(bytes.end(), b, b + 4);
        }
    }
    std::filesystem::path temp = file;
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

namespace {

std::mutex tablesMutex;
std::optional<std::filesystem::path> tablesFolder;
CircleTables tables;

} // namespace

void SetCircleTableFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(tablesMutex);
    tablesFolder = folder;
}

std::filesystem::path CircleTableFolder() {
    std::lock_guard lock(tablesMutex);
    return tablesFolder ? *tablesFolder : std::filesystem::path(afx::NativePath(afx::StartupFolder()).str());
}

void LoadOrBuildCircleTables(const std::filesystem::path& folder, CircleTables* out) {
    const std::filesystem::path file = folder.empty() ? std::filesystem::path{} : folder / kCircleFileName;
    if (!file.empty() && out->Load(file))
        return;
    CWaitCursor wait;
    out->Build();
    if (!file.empty())
        out->Save(file);
}

const CircleTables& GenerateCircles() {
    const std::filesystem::path folder = CircleTableFolder();
    std::lock_guard lock(tablesMutex);
    if (!tables.Ready())
        LoadOrBuildCircleTables(folder, &tables);
    return tables;
}

} // namespace imaging
