#include "FileNames.h"

#include <string>

namespace document {

CString FileNameOf(const CString& path) {
    const std::string text = path.str();
    const std::size_t slash = text.find_last_of("\\/");
    return CString(slash == std::string::npos ? text.c_str() : text.c_str() + slash + 1);
}

} // namespace document
