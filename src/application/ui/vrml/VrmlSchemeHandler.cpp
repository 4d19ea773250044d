#include "ui/vrml/VrmlSchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace ui::vrml {

namespace {

QByteArray ContentType(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "html")
        return "text/html";
    if (suffix == "js")
        return "text/javascript";
    if (suffix == "wrl")
        return "model/vrml";
    if (suffix == "png")
        return "image/png";
    if (suffix == "jpg" || suffix == "jpeg")
        return "image/jpeg";
    if (suffix == "bmp")
        return "image/bmp";
    if (suffix == "gif")
        return "image/gif";
    return "application/octet-stream";
}

// The file below folder that a relative path names; empty for a path that leaves the folder.
QString FileBelow(const QString& folder, const QString& relative) {
    const QString clean = QDir::cleanPath(relative);
    if (clean.isEmpty() || clean == "." || clean.startsWith("..") || QDir::isAbsolutePath(clean))
        return {};
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString file = QFileInfo(QDir(folder).filePath(clean)).canonicalFilePath();
    if (root.isEmpty() || file.isEmpty() || !file.startsWith(root + '/'))
        return {};
    return file;
}

} // namespace

void RegisterVrmlScheme() {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

VrmlSchemeHandler::VrmlSchemeHandler(QString modelFolder, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), modelFolder_(std::move(modelFolder)) {}

void VrmlSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QString path = job->requestUrl().path(QUrl::FullyDecoded);
    QString file;
    if (path.startsWith("/model/"))
        file = FileBelow(modelFolder_, path.mid(7));
    else if (path.startsWith("/three/") && !path.contains(".."))
        file = ":/vrml/node_modules" + path;
    else if (!path.contains(".."))
        file = ":/vrml" + path;
    auto* device = new QFile(file, job);
    if (file.isEmpty() || !device->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(ContentType(file), device);
}

} // namespace ui::vrml
