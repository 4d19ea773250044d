#pragma once
// Serves the VRML view's page over the program's own scheme, with no network: "varnolux-vrml://view/" gives
// the page and three.js from the program's resources, "varnolux-vrml://view/model/<name>" the files of one
// model folder (nothing outside it).

#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace ui::vrml {

inline constexpr char kScheme[] = "varnolux-vrml";

// Registers the scheme; must run before the QApplication is made.
void RegisterVrmlScheme();

class VrmlSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    VrmlSchemeHandler(QString modelFolder, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QString modelFolder_;
};

} // namespace ui::vrml
