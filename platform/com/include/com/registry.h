// The class-id registry file: an INI file whose [CLSID] section maps "{class id}" to the absolute path of
// the in-process server library. Its place: $VARNOLUX_COM_REGISTRY, else
// $XDG_CONFIG_HOME/Varnolux/com-classes.ini, else ~/.config/Varnolux/com-classes.ini.
#pragma once

#include "com/guid.h"
#include "com/types.h"

#include <optional>
#include <string>

namespace com {

std::string RegistryPath();

// The library path registered for clsid, if any.
std::optional<std::string> LookupClass(const CLSID& clsid);

// Adds or replaces the entry of clsid. Failures return REGDB_E_WRITEREGDB with error information.
HRESULT RegisterClass(const CLSID& clsid, const std::string& libraryPath);
// Registers clsid to the library that holds addressInModule (for a server's DllRegisterServer).
HRESULT RegisterClassOfModule(const CLSID& clsid, const void* addressInModule);
// Removes the entry of clsid; removing an absent entry succeeds.
HRESULT UnregisterClass(const CLSID& clsid);

} // namespace com
