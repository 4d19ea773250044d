// Creating objects of in-process servers by class id. The registry file maps each class id to the absolute
// path of the shared library that serves it; that library is loaded with dlopen and asked through its
// DllGetClassObject. A library that cannot be loaded fails the call (error information naming the file);
// nothing of the failure is remembered, so the next call tries again.
#pragma once

#include "com/guid.h"
#include "com/interfaces.h"

// Context 7 is accepted; every object is served in-process. outer must be null.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& riid, void** ppv);
HRESULT CoGetClassObject(const CLSID& clsid, uint32_t context, void* reserved, const IID& riid, void** ppv);
// In-process objects run as soon as they exist.
HRESULT OleRun(IUnknown* object);
