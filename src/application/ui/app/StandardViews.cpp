#include "StandardViews.h"

#include "ui/app/LogView.h"
#include "ui/app/RecordView.h"
#include "ui/base/ViewFactory.h"
#include "ui/cad/CadView.h"
#include "ui/mask/view/MaskViewCommands.h"
#ifdef VARNOLUX_VRML_VIEW
#include "ui/vrml/VrmlView.h"
#endif

namespace ui::app {

void RegisterStandardViews() {
    cad::RegisterCadView();
#ifdef VARNOLUX_VRML_VIEW
    vrml::RegisterVrmlView();
#endif
    base::RegisterViewFactory(DocumentViewKind::Log,
                              [](CVarnoluxDoc& doc, QWidget* parent) { return new LogView(doc, parent); });
    base::RegisterViewFactory(DocumentViewKind::Record,
                              [](CVarnoluxDoc& doc, QWidget* parent) { return new RecordView(doc, parent); });
    mask::view::RegisterMaskView();
}

} // namespace ui::app
