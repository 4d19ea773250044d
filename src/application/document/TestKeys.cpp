#include "document/TestKeys.h"

#include "afx/ProfileSettings.h"
#include "afx/UiServices.h"

namespace document {

bool TestKeysEnabled() {
    return afx::Profile().GetProfileInt(afx::kProfileSection, kTestKeysEntry, 0) != 0;
}

bool TestKeyAllowed() {
    if (TestKeysEnabled())
        return true;
    AfxMessageBox("This test key stores a test vehicle in the vehicle database and is turned off on this "
                  "installation.\n(Setting TestKeysEnabled)",
                  MB_OK | MB_ICONINFORMATION);
    return false;
}

} // namespace document
