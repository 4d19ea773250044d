#pragma once
// Shared helpers of the imaging tests: a recording user interface and temporary folders.

#include "afx/RecordingUiServices.h"
#include "imaging/Dib.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace imaging::test {

// Installs a recording operator interface for the life of the object.
class RecordingUi {
public:
    RecordingUi() { afx::SetUi(ui_); }
    ~RecordingUi() { afx::SetUi(nullptr); }
    RecordingUi(const RecordingUi&) = delete;
    RecordingUi& operator=(const RecordingUi&) = delete;

    // Message box texts since construction or the last ClearMessages.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        const auto all = ui_->Messages();
        for (size_t i = skipped_; i < all.size(); ++i)
            out.push_back(all[i].text.str());
        return out;
    }
    void ClearMessages() { skipped_ = ui_->Messages().size(); }
    // Every message box so far had an OK button and no icon.
    bool AllPlainOk() const {
        for (const auto& m : ui_->Messages())
            if (m.type != MB_OK)
                return false;
        return true;
    }
    std::string PaneText() const { return ui_->PaneText(0).str(); }
    int WaitDepth() const { return ui_->WaitCursorDepth(); }
    int Count(const char* logLine) const {
        int n = 0;
        for (const CString& line : ui_->Log())
            n += line.str() == logLine;
        return n;
    }

private:
    std::shared_ptr<afx::RecordingUiServices> ui_ = std::make_shared<afx::RecordingUiServices>();
    size_t skipped_ = 0;
};

class TempDir : public test_support::TempDir {
public:
    TempDir() : test_support::TempDir("imaging") {}
    const std::filesystem::path& path() const { return Path(); }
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
