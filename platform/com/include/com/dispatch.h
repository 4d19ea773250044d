// Calling members of an IDispatch by dispatch id. Failures raise _com_error; a member that raises an
// exception gives its code and description.
#pragma once

#include "com/error.h"
#include "com/interfaces.h"
#include "com/variant.h"

#include <initializer_list>

namespace com {

class DispatchDriver {
public:
    DispatchDriver() = default;
    explicit DispatchDriver(IDispatch* target);
    DispatchDriver(const DispatchDriver& o) : DispatchDriver(o.target_) {}
    DispatchDriver& operator=(const DispatchDriver&) = delete;
    ~DispatchDriver();

    IDispatch* Target() const { return target_; }

    void SetProperty(DISPID id, const VARIANT& value);
    _variant_t GetProperty(DISPID id);
    // Calls a method with its arguments in natural order; by-reference arguments (VT_BYREF) may be
    // written by the member.
    _variant_t Call(DISPID id, std::initializer_list<VARIANT> args = {});

private:
    _variant_t Invoke(DISPID id, uint16_t flags, const VARIANT* args, uint32_t count, bool put);

    IDispatch* target_ = nullptr;
};

} // namespace com
