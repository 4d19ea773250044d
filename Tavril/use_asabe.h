// UseASABE: reads the vehicle's data words from the line's PLC and writes a defect count back.
#pragma once

#include "com/ref_counted.h"
#include "com/server.h"
#include "tavril/UseASABE.h"
#include "vehicle_words.h"

#include <atomic>

namespace tavril {

extern com::ModuleCount gModule;

// The fixed word the line's PLC program expects beside the defect count; Test returns it too.
constexpr int16_t kMarkerWord = 1234;

class UseASABE final : public com::RefCounted<_UseASABE> {
public:
    UseASABE();

    HRESULT GetTypeInfoCount(uint32_t* count) override;
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, char16_t** names, uint32_t count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID member, const IID& riid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, uint32_t* argErr) override;

    HRESULT raw_GetIdAndType(BSTR* PlcIPAddress, int32_t* VehicleID, int32_t* ModelType, BSTR* ModelColor,
                             BSTR* errorDescription, int32_t* result) override;
    HRESULT raw_Test(int32_t* anyNumber, BSTR* anyString, VARIANT* result) override;
    HRESULT raw_SetDefectCount(BSTR* PlcIPAddress, int32_t* lCount, BSTR* errorDescription,
                               int32_t* result) override;

private:
    ~UseASABE();

    WordStore words_{};
};

} // namespace tavril
