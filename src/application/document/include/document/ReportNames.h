#pragma once
// The operator's name lists for the shift report: body-style names (VehicleNames.txt) and zone
// names per body style (ZoneNames.txt), both in the start-up folder.
//
//   VehicleNames.txt   <style 1..20> <name>
//   ZoneNames.txt      <style 1..20> <zone 1..50> <name>
//
// Fields are separated by spaces or tabs; the name is the rest of the line, spaces inside and at
// its end kept. Lines starting with '#' are comments; lines whose numbers are missing or out of
// range, or that have no name, set nothing; a later line for the same entry wins.

#include "afx/CString.h"

#include <array>
#include <optional>
#include <vector>

namespace document {

inline constexpr int kReportStyles = 20;
inline constexpr int kReportZones = 50;

// The whole file split into lines: a line feed ends a line (one at the very end starts no further
// line) and a carriage return ends a line's text. An empty file is one empty line. Nothing when
// the file cannot be read.
std::optional<std::vector<CString>> ReadTextLines(const CString& path);

struct ReportNames {
    // Style number n at index n - 1; style s, zone z at [s - 1][z - 1]. Empty: not named.
    std::array<CString, kReportStyles> styles;
    std::array<std::array<CString, kReportZones>, kReportStyles> zones;

    void AddStyleLines(const std::vector<CString>& lines);
    void AddZoneLines(const std::vector<CString>& lines);
};

} // namespace document
