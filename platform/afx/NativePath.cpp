#include "afx/NativePath.h"

namespace afx {

CString NativePath(const CString& path) {
    CString native(path);
    native.Replace('\\', '/');
    return native;
}

} // namespace afx
