#include "document/TestKeys.h"

#include "afx/ProfileSettings.h"
#include "afx/UiServices.h"

namespace document {

bool TestKeysEnabled() {
    return afx::Profile().GetProfileInt(afx::kProfileSection, kTestKeysEntry, 0) != 0;
}

namespace {

bool Allowed(const char* what) {
    if (TestKeysEnabled())
        return true;
    CString text;
    text.Format("This test %s stores a test vehicle in the vehicle database and is turned off on this "
                "installation.\n(Setting %s)",
                what, kTestKeysEntry);
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    return false;
}

} // namespace

bool TestKeyAllowed() {
    return Allowed("key");
}

bool TestCommandAllowed() {
    return Allowed("command");
}

} // namespace document
