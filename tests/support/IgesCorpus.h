#pragma once
// The IGES files (*.igs, *.iges, in any case) of folders given as one text separated by ':', each folder's
// in name order. Every folder named must exist and hold at least one IGES file: a folder that is missing or
// empty is a problem, described in the text returned beside the files, not a folder quietly left out.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

struct IgesCorpus {
    std::vector<std::string> files;
    std::string problem; // empty when every folder named holds IGES files
};

inline IgesCorpus IgesCorpusFiles(const std::string& folders) {
    IgesCorpus corpus;
    auto complain = [&](const std::string& text) {
        corpus.problem += (corpus.problem.empty() ? "" : "; ") + text;
    };
    if (folders.empty()) {
        complain("no IGES corpus folder is named");
    }
    std::stringstream list(folders);
    std::string folder;
    while (std::getline(list, folder, ':')) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            complain("IGES corpus folder " + folder + " is missing");
            continue;
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (entry.is_regular_file() && (ext == ".igs" || ext == ".iges")) {
                names.push_back(entry.path().filename().string());
            }
        }
        if (error) {
            complain("IGES corpus folder " + folder + " cannot be read: " + error.message());
        } else if (names.empty()) {
            complain("IGES corpus folder " + folder + " holds no IGES files");
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            corpus.files.push_back(folder + "/" + name);
        }
    }
    return corpus;
}

} // namespace test_support
