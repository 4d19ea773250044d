// Late-bound calls of _WorkingDB: names to dispatch ids, and Invoke with by-reference arguments.
#include "working_db_object.h"

#include "com/bstr.h"
#include "com/error.h"

#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace kortabase {
namespace {

// One argument of a call: where the method reads and writes it. A by-reference argument is used in
// place; a by-value one is converted into a local copy whose changes the caller does not see.
class Arg {
public:
    Arg() { VariantInit(&local_); }
    ~Arg() { VariantClear(&local_); }
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;

    HRESULT Bind(VARIANT& v, VARTYPE want) {
        VARIANT* target = &v;
        if (v.vt == (VT_BYREF | VT_VARIANT)) {
            if (!v.pvarVal)
                return E_POINTER;
            target = v.pvarVal;
        }
        if (target->vt == (VT_BYREF | want)) {
            if (!target->byref)
                return E_POINTER;
            slot_ = target->byref;
            return S_OK;
        }
        if (target->vt & VT_BYREF) {
            VariantClear(&local_);
            if (FAILED(VariantChangeType(&local_, target, 0, want)))
                return DISP_E_TYPEMISMATCH;
            slot_ = &local_.lVal;
            return S_OK;
        }
        if (target != &v) {
            // A Variant passed by reference holds the value: convert it in place and write through it.
            if (FAILED(VariantChangeType(target, target, 0, want)))
                return DISP_E_TYPEMISMATCH;
            slot_ = &target->lVal;
            return S_OK;
        }
        VariantClear(&local_);
        if (FAILED(VariantChangeType(&local_, &v, 0, want)))
            return DISP_E_TYPEMISMATCH;
        slot_ = &local_.lVal;
        return S_OK;
    }

    int32_t* L() const { return static_cast<int32_t*>(slot_); }
    double* D() const { return static_cast<double*>(slot_); }
    BSTR* T() const { return static_cast<BSTR*>(slot_); }
    VARIANT_BOOL* Z() const { return static_cast<VARIANT_BOOL*>(slot_); }

private:
    VARIANT local_;
    void* slot_ = nullptr;
};

constexpr size_t kMaxArgs = 15;
using Args = std::array<Arg, kMaxArgs>;
using Call = HRESULT (*)(WorkingDBObject&, Args&, VARIANT*);

HRESULT LongResult(HRESULT hr, int32_t value, VARIANT* result) {
    VariantClear(result);
    if (SUCCEEDED(hr)) {
        result->vt = VT_I4;
        result->lVal = value;
    }
    return hr;
}

// Argument types: L Long, D Double, T text, Z Boolean, R record set.
struct Method {
    DISPID id;
    const char* name;
    const char* signature;
    Call call;
};

const Method kMethods[] = {
    {DISPID_Open_Database, "Open_Database", "TT",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(w.raw_Open_Database(a[0].T(), a[1].T(), &v), v, r);
     }},
    {DISPID_Close_Database, "Close_Database", "T",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(w.raw_Close_Database(a[0].T(), &v), v, r);
     }},
    {DISPID_Get_Date_Time, "Get_Date_Time", "T",
     [](WorkingDBObject& w, Args& a, VARIANT* r) { return w.raw_Get_Date_Time(a[0].T(), r); }},
    {DISPID_Store_Vehicle, "Store_Vehicle", "LLLLLLLLLZLLT",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(w.raw_Store_Vehicle(a[0].L(), a[1].L(), a[2].L(), a[3].L(), a[4].L(), a[5].L(),
                                               a[6].L(), a[7].L(), a[8].L(), a[9].Z(), a[10].L(), a[11].L(),
                                               a[12].T(), &v),
                           v, r);
     }},
    {DISPID_Store_Defect, "Store_Defect", "LLDLDDDDDDDDDT",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(w.raw_Store_Defect(a[0].L(), a[1].L(), a[2].D(), a[3].L(), a[4].D(), a[5].D(),
                                              a[6].D(), a[7].D(), a[8].D(), a[9].D(), a[10].D(), a[11].D(),
                                              a[12].D(), a[13].T(), &v),
                           v, r);
     }},
    {DISPID_GetNumDefectsPerZone, "GetNumDefectsPerZone", "TLLLLLLL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(w.raw_GetNumDefectsPerZone(a[0].T(), a[1].L(), a[2].L(), a[3].L(), a[4].L(),
                                                      a[5].L(), a[6].L(), a[7].L(), &v),
                           v, r);
     }},
    {DISPID_GetVehicleCID, "GetVehicleCID", "TLLLLL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(
             w.raw_GetVehicleCID(a[0].T(), a[1].L(), a[2].L(), a[3].L(), a[4].L(), a[5].L(), &v), v, r);
     }},
    {DISPID_GetVehicleID, "GetVehicleID", "TLLLLL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(w.raw_GetVehicleID(a[0].T(), a[1].L(), a[2].L(), a[3].L(), a[4].L(), a[5].L(), &v),
                           v, r);
     }},
    {DISPID_GetVehicleDefectsCID, "GetVehicleDefectsCID", "TLL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(w.raw_GetVehicleDefectsCID(a[0].T(), a[1].L(), a[2].L(), &v), v, r);
     }},
    {DISPID_GetVehicleDefectsID, "GetVehicleDefectsID", "TLL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(w.raw_GetVehicleDefectsID(a[0].T(), a[1].L(), a[2].L(), &v), v, r);
     }},
    {DISPID_GetNextID, "GetNextID", "TLL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(w.raw_GetNextID(a[0].T(), a[1].L(), a[2].L(), &v), v, r);
     }},
    {DISPID_GetPreviousID, "GetPreviousID", "TLL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(w.raw_GetPreviousID(a[0].T(), a[1].L(), a[2].L(), &v), v, r);
     }},
    {DISPID_GetVehicleDefectData, "GetVehicleDefectData", "TLDDDDDDDDDL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(w.raw_GetVehicleDefectData(a[0].T(), a[1].L(), a[2].D(), a[3].D(), a[4].D(),
                                                      a[5].D(), a[6].D(), a[7].D(), a[8].D(), a[9].D(),
                                                      a[10].D(), a[11].L(), &v),
                           v, r);
     }},
    {DISPID_Delete_Vehicle_ID, "Delete_Vehicle_ID", "TL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) { return w.raw_Delete_Vehicle_ID(a[0].T(), a[1].L(), r); }},
    {DISPID_GetNumVehicles, "GetNumVehicles", "TLLLLL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(
             w.raw_GetNumVehicles(a[0].T(), a[1].L(), a[2].L(), a[3].L(), a[4].L(), a[5].L(), &v), v, r);
     }},
    // A record set of the database layer cannot travel in a VARIANT: FillFields is for early-bound callers.
    {DISPID_FillFields, "FillFields", "R", nullptr},
    {DISPID_Commit_Defects, "Commit_Defects", "T",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         int32_t v = 0;
         return LongResult(w.raw_Commit_Defects(a[0].T(), &v), v, r);
     }},
    {DISPID_getCountsFromDatabase1, "getCountsFromDatabase1", "TLLL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         return w.raw_getCountsFromDatabase1(a[0].T(), a[1].L(), a[2].L(), a[3].L(), r);
     }},
    {DISPID_getCount1, "getCount1", "LLL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         return w.raw_getCount1(a[0].L(), a[1].L(), a[2].L(), r);
     }},
    {DISPID_getCountsFromDatabase3, "getCountsFromDatabase3", "TLLL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) {
         return w.raw_getCountsFromDatabase3(a[0].T(), a[1].L(), a[2].L(), a[3].L(), r);
     }},
    {DISPID_getCount3, "getCount3", "LL",
     [](WorkingDBObject& w, Args& a, VARIANT* r) { return w.raw_getCount3(a[0].L(), a[1].L(), r); }},
};

VARTYPE TypeOf(char c) {
    switch (c) {
    case 'L':
        return VT_I4;
    case 'D':
        return VT_R8;
    case 'T':
        return VT_BSTR;
    case 'Z':
        return VT_BOOL;
    default:
        return VT_EMPTY;
    }
}

bool SameNameIgnoringCase(const char16_t* a, std::string_view b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        if (a[i] > 127 ||
            std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return a[i] == 0 && i == b.size();
}

} // namespace

HRESULT WorkingDBObject::GetTypeInfoCount(uint32_t* count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT WorkingDBObject::GetTypeInfo(uint32_t, LCID, ITypeInfo** info) {
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT WorkingDBObject::GetIDsOfNames(const IID&, char16_t** names, uint32_t count, LCID, DISPID* ids) {
    if (!names || !ids)
        return E_POINTER;
    if (count == 0)
        return S_OK;
    HRESULT hr = S_OK;
    for (uint32_t n = 0; n < count; ++n)
        ids[n] = DISPID_UNKNOWN;
    if (names[0]) {
        for (const Method& m : kMethods)
            if (SameNameIgnoringCase(names[0], m.name))
                ids[0] = m.id;
    }
    if (ids[0] == DISPID_UNKNOWN)
        hr = DISP_E_UNKNOWNNAME;
    // Named arguments are not offered.
    if (count > 1)
        hr = DISP_E_UNKNOWNNAME;
    return hr;
}

HRESULT WorkingDBObject::Invoke(DISPID member, const IID&, LCID, uint16_t flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr) {
    const Method* method = nullptr;
    for (const Method& m : kMethods)
        if (m.id == member)
            method = &m;
    if (!method || !(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (!method->call)
        return DISP_E_TYPEMISMATCH;
    if (!params)
        return E_POINTER;
    if (params->cNamedArgs != 0)
        return DISP_E_PARAMNOTFOUND;
    const size_t count = std::string_view(method->signature).size();
    if (params->cArgs != count)
        return DISP_E_BADPARAMCOUNT;

    Args args;
    for (size_t i = 0; i < count; ++i) {
        // Arguments arrive last first.
        VARIANT& v = params->rgvarg[count - 1 - i];
        if (FAILED(args[i].Bind(v, TypeOf(method->signature[i])))) {
            if (argErr)
                *argErr = static_cast<uint32_t>(count - 1 - i);
            return DISP_E_TYPEMISMATCH;
        }
    }
    VARIANT ignored;
    VariantInit(&ignored);
    const HRESULT hr = method->call(*this, args, result ? result : &ignored);
    VariantClear(&ignored);
    if (FAILED(hr)) {
        if (excepInfo) {
            *excepInfo = EXCEPINFO{};
            excepInfo->scode = hr;
            excepInfo->bstrSource = com::BstrFromString(kWorkingDBProgId);
            std::string text = com::TakeErrorInfo(hr);
            excepInfo->bstrDescription = com::BstrFromString(text.empty() ? com::HResultMessage(hr) : text);
        }
        return DISP_E_EXCEPTION;
    }
    return S_OK;
}

} // namespace kortabase
