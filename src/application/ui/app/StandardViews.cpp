#include "StandardViews.h"

#include "app/LogView.h"
#include "app/RecordView.h"
#include "base/ViewFactory.h"
#include "cad/CadView.h"
#include "maskview/MaskViewCommands.h"
#ifdef VARNOLUX_VRML_VIEW
#include "vrml/VrmlView.h"
#endif

namespace ui {

void RegisterStandardViews() {
    cadview::RegisterCadView();
#ifdef VARNOLUX_VRML_VIEW
    vrml::RegisterVrmlView();
#endif
    RegisterViewFactory(DocumentViewKind::Log,
                        [](CVarnoluxDoc& doc, QWidget* parent) { return new LogView(doc, parent); });
    RegisterViewFactory(DocumentViewKind::Record,
                        [](CVarnoluxDoc& doc, QWidget* parent) { return new RecordView(doc, parent); });
    maskview::RegisterMaskView();
}

} // namespace ui
