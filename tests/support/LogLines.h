// The lines of a document's operation log, as the operator reads them.
#pragma once

#include "document/VarnoluxDoc.h"

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace test_support {

// The document's log lines from the first on, without their line numbers.
inline std::vector<std::string> LogLines(const CVarnoluxDoc& doc, int first = 0) {
    static const std::regex number(R"(^\d+\) )");
    std::vector<std::string> out;
    for (int i = first; i < doc.LogRing.writeIndex; ++i)
        out.push_back(std::regex_replace(doc.LogRing.lines[static_cast<std::size_t>(i)].str(), number, ""));
    return out;
}

} // namespace test_support
