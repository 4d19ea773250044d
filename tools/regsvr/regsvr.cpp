// regsvr [-u] library.so: registers (or with -u unregisters) the classes of an in-process server library
// by calling its DllRegisterServer (DllUnregisterServer).
#include "com/error.h"
#include "com/interfaces.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    bool unregister = false;
    const char* library = nullptr;
    int libraries = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0) {
            unregister = true;
        } else {
            library = argv[i];
            ++libraries;
        }
    }
    if (libraries != 1) {
        std::fprintf(stderr, "usage: regsvr [-u] library.so\n");
        return 2;
    }
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "regsvr: cannot load %s: %s\n", library, dlerror());
        return 1;
    }
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, entryName));
    if (!entry) {
        std::fprintf(stderr, "regsvr: %s has no %s\n", library, entryName);
        return 1;
    }
    const HRESULT hr = entry();
    if (FAILED(hr)) {
        std::string why = com::TakeErrorInfo(hr);
        if (why.empty())
            why = com::HResultMessage(hr);
        std::fprintf(stderr, "regsvr: %s of %s failed (0x%08X): %s\n", entryName, library, unsigned(hr),
                     why.c_str());
        return 1;
    }
    return 0;
}
