// Entry points of the in-process server library.
#include "server_module.h"
#include "working_db_object.h"

#include "com/registry.h"

#include <dlfcn.h>

#include <filesystem>

namespace kortabase {

com::ModuleCount& Module() {
    static com::ModuleCount module;
    return module;
}

std::string LibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&DllGetClassObject), &info) && info.dli_fname)
        return std::filesystem::absolute(info.dli_fname).parent_path().string();
    return ".";
}

} // namespace kortabase

extern "C" {

HRESULT DllGetClassObject(const CLSID& clsid, const IID& riid, void** ppv) {
    return com::ServeClassObject<kortabase::WorkingDBObject>(CLSID_WorkingDB, kortabase::Module(), clsid,
                                                             riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return kortabase::Module().CanUnloadNow();
}

HRESULT DllRegisterServer() {
    return com::RegisterClassOfModule(CLSID_WorkingDB, reinterpret_cast<const void*>(&DllRegisterServer));
}

HRESULT DllUnregisterServer() {
    return com::UnregisterClass(CLSID_WorkingDB);
}
}
