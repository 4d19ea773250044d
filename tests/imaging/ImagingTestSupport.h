#pragma once
// Shared helpers of the imaging tests: a recording user interface and temporary folders.

#include "imaging/Dib.h"
#include "imaging/ImagingUi.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace imaging::test {

class RecordingUi final : public ImagingUi {
public:
    RecordingUi() { previous_ = SetUi(this); }
    ~RecordingUi() override { SetUi(previous_); }
    void Message(const std::string& text) override { messages.push_back(text); }
    void WaitCursor(bool on) override { waitDepth += on ? 1 : -1; }
    void ProgressOpen() override { ++progressOpened; }
    void ProgressPosition(int percent) override { progress.push_back(percent); }
    void ProgressClose() override { ++progressClosed; }
    void StatusText(const std::string& text) override { status.push_back(text); }

    std::vector<std::string> messages;
    std::vector<std::string> status;
    std::vector<int> progress;
    int waitDepth = 0;
    int progressOpened = 0;
    int progressClosed = 0;

private:
    ImagingUi* previous_;
};

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "imaging-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An 8-bit bitmap with pixels, every pixel set to value (row padding left 0).
inline void MakeMask(CDib& dib, int width, int height, uint8_t value) {
    dib.Create(width, height, 8);
    dib.CreateSection();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            dib.Bits()[static_cast<size_t>(y) * static_cast<size_t>(dib.RowStride()) +
                       static_cast<size_t>(x)] = value;
}

inline void SetPixel(CDib& dib, int x, int y, uint8_t value) {
    dib.Bits()[static_cast<size_t>(y) * static_cast<size_t>(dib.RowStride()) + static_cast<size_t>(x)] =
        value;
}

} // namespace imaging::test
