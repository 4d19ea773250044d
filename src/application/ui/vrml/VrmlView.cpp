#include "ui/vrml/VrmlView.h"

#include "ui/vrml/VrmlCopy.h"
#include "ui/vrml/VrmlSchemeHandler.h"

#include "document/VarnoluxDoc.h"
#include "ui/base/ViewFactory.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace ui::vrml {

namespace {

// Script errors of the page go to the program's warnings.
class VrmlPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (level != InfoMessageLevel)
            qWarning("VRML view: %s (%s:%d)", qPrintable(message), qPrintable(source), line);
    }
};

} // namespace

void RegisterVrmlView() {
    base::RegisterViewFactory(DocumentViewKind::Vrml, [](CVarnoluxDoc& doc, QWidget* parent) {
        return new VrmlView(doc, doc.OpenedFilePath, parent);
    });
}

VrmlView::VrmlView(CVarnoluxDoc& doc, const CString& documentPath, QWidget* parent)
    : QWebEngineView(parent), DocumentViewBase(doc) {
    const std::optional<std::string> copy = WriteTexturedVrmlCopy(doc, documentPath);
    const QFileInfo model(copy ? QString::fromStdString(*copy) : QString());
    // A profile of its own, kept in memory, serves this view's model folder.
    profile_ = new QWebEngineProfile(this);
    profile_->installUrlSchemeHandler(kScheme, new VrmlSchemeHandler(model.absolutePath(), profile_));
    page_ = new VrmlPage(profile_, this);
    setPage(page_);
    if (!copy)
        return;
    QUrl url(QString("%1://view/view.html").arg(kScheme));
    QUrlQuery query;
    query.addQueryItem("model", "model/" + QUrl::toPercentEncoding(model.fileName()));
    url.setQuery(query);
    load(url);
    showsModel_ = true;
}

VrmlView::~VrmlView() {
    // The page goes before the profile it was made with.
    delete page_;
}

} // namespace ui::vrml
