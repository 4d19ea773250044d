#include "StandardViews.h"

#include "RecordView.h"
#include "app/LogView.h"
#include "base/GlViewBase.h"
#include "base/ViewFactory.h"
#include "maskview/MaskViewCommands.h"

namespace ui {

namespace {

// The CAD window's OpenGL surface while no CAD view library registers the CAD view: the cleared
// frame of the OpenGL view base.
class PlainCadView : public GlViewBase {
public:
    PlainCadView(CVarnoluxDoc& doc, QWidget* parent) : GlViewBase(doc, parent) { setObjectName("CadView"); }
    DocumentViewKind Kind() const override { return DocumentViewKind::Cad; }
};

} // namespace

void RegisterStandardViews() {
    RegisterViewFactory(DocumentViewKind::Log,
                        [](CVarnoluxDoc& doc, QWidget* parent) { return new LogView(doc, parent); });
    RegisterViewFactory(DocumentViewKind::Record,
                        [](CVarnoluxDoc& doc, QWidget* parent) { return new RecordView(doc, parent); });
    maskview::RegisterMaskView();
    if (!HasViewFactory(DocumentViewKind::Cad))
        RegisterViewFactory(DocumentViewKind::Cad,
                            [](CVarnoluxDoc& doc, QWidget* parent) { return new PlainCadView(doc, parent); });
}

} // namespace ui
