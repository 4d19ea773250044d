#include "AlignmentPictures.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace bitmap_dialogs {

QIcon AlignmentPicture(const char* name) {
    QSvgRenderer renderer(QStringLiteral(":/alignment/%1.svg").arg(QLatin1String(name)));
    if (!renderer.isValid())
        return {};
    QPixmap picture(kAlignmentPictureSide, kAlignmentPictureSide);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    painter.end();
    return QIcon(picture);
}

} // namespace bitmap_dialogs
