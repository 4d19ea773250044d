#pragma once
// Which running program owns a file it left beside the database: a tag of the process (its id, its
// start time and the boot it started in) that no other process now or later carries, and whether the
// process of a tag still runs.

#include <string>

namespace document {

// "<pid>-<start ticks>-<boot>" of this process.
const std::string& OwnProcessTag();
// The tag of a running process; empty when there is none of that id.
std::string ProcessTag(long pid);
// True while the process that the tag names runs; false for a tag that is not of this form.
bool ProcessOfTagRuns(const std::string& tag);

} // namespace document
