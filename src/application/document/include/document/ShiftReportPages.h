#pragma once
// Which shift report pages a write left complete in their files.

namespace document {

struct ShiftReportPages {
    bool report1 = false; // the frameset, or the link page
    bool report2 = false; // shift 1
    bool report3 = false; // shift 2

    bool All() const { return report1 && report2 && report3; }
};

} // namespace document
