// Fuzz target: the class-id registry file. Whatever it holds, a class registered afterwards is found
// under the path it was registered with.

#include "FuzzFolder.h"

#include "com/guid.h"
#include "com/registry.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::TemporaryFolder folder;
    const auto path = folder.Write("com-classes.ini", data, size);
    static const bool ready = ::setenv("VARNOLUX_COM_REGISTRY", path.c_str(), 1) == 0;
    if (!ready)
        std::abort();
    static const CLSID kClass = *com::GuidFromString("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    com::LookupClass(kClass);
    const std::string library = "/opt/varnolux/lib/libKortabase.so";
    if (com::RegisterClass(kClass, library) != S_OK)
        return 0;
    const auto found = com::LookupClass(kClass);
    if (!found || *found != library)
        std::abort();
    com::UnregisterClass(kClass);
    return 0;
}
