#include "benchsupport/MemoryState.h"

#include <malloc.h>
#include <sys/resource.h>

namespace bench_support {

void PrepareStep(Pages pages) {
    if (pages == Pages::kFresh)
        ::malloc_trim(0);
}

long MinorPageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

} // namespace bench_support
