#include "ui/app/PageImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ui::app {

QStringList InstallPageImages(const QString& folder) {
    QStringList failures;
    const QDir target(folder);
    for (const QFileInfo& image : QDir(QStringLiteral(":/pages")).entryInfoList(QDir::Files)) {
        const QString path = target.filePath(image.fileName());
        if (QFileInfo::exists(path))
            continue;
        QFile source(image.filePath());
        if (!source.copy(path)) {
            failures << QStringLiteral("%1: %2").arg(path, source.errorString());
            continue;
        }
        // Copies of resources come read-only.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    }
    return failures;
}

} // namespace ui::app
