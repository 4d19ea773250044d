#include "hidden_form.h"

#include "plc/data_table_control.h"

namespace tavril {

namespace {
com::DispatchDriver NewControl() {
    IDispatch* control = plc::CreateDataTableControl();
    com::DispatchDriver driver(control);
    control->Release();
    return driver;
}
} // namespace

HiddenForm::HiddenForm() : control_(NewControl()) {}

HiddenForm& HiddenForm::ForThisThread() {
    thread_local HiddenForm form;
    return form;
}

} // namespace tavril
