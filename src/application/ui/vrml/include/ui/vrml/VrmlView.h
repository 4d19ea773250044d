#pragma once
// The VRML view: writes the document's textured model copy when it is made, then shows the copy with
// three.js in an embedded web page served by the program itself.

#include "ui/base/DocumentViewBase.h"

#include <QWebEngineView>

#include "afx/CString.h"

class CVarnoluxDoc;
class QWebEnginePage;
class QWebEngineProfile;

namespace ui::vrml {

// Registers the view's factory: a VRML view of a document shows the model beside the document's file.
void RegisterVrmlView();

class VrmlView : public QWebEngineView, public base::DocumentViewBase {
public:
    // documentPath: the document's file, beside which its model lies.
    VrmlView(CVarnoluxDoc& doc, const CString& documentPath, QWidget* parent = nullptr);
    ~VrmlView() override;

    DocumentViewKind Kind() const override { return DocumentViewKind::Vrml; }
    QWidget* Widget() override { return this; }

    // Whether the copy was written and is being shown.
    bool ShowsModel() const { return showsModel_; }

private:
    QWebEngineProfile* profile_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    bool showsModel_ = false;
};

} // namespace ui::vrml
