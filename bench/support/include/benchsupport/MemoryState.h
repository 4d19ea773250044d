#pragma once
// The memory state a timed step starts from. glibc keeps freed heap blocks below its mmap threshold
// and hands them to the next allocation with their pages still mapped, while blocks above its mmap
// threshold are mapped fresh and unmapped on free; so how much of a repeated step's memory is already
// there differs by size. Releasing the freed memory before each step makes every size start as a
// program that has not held such data: every page it writes is faulted in.

namespace bench_support {

// Warm: a step takes whatever the heap kept of the steps before. Fresh: the heap's free memory is
// given back to the system (malloc_trim) before the step, so that it faults in every page it writes.
enum class Pages { kWarm, kFresh };

// Readies the memory for the next step, outside its timing: with fresh pages, releases the heap's free
// memory; with warm ones, nothing.
void PrepareStep(Pages pages);

// Minor page faults of this process so far.
long MinorPageFaults();

} // namespace bench_support
