#pragma once
// Keeps Mesa's driver loaded after the last OpenGL context goes, so that the leak checker can still name
// the allocations the driver keeps for the life of the process (tests/ui/ui.lsan.supp suppresses them).

#include <dlfcn.h>
#include <link.h>

#include <string>

inline void PinMesaDriver() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string::npos || name.find("libgallium") != std::string::npos)
                dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
