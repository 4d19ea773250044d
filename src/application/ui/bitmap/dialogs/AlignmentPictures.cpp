#include "AlignmentPictures.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The pictures are compiled into this static library; registering them keeps the linker from leaving
// them out.
static void RegisterAlignmentPictures() {
    Q_INIT_RESOURCE(alignment_pictures);
}

namespace ui::bitmap::dialogs {

QIcon AlignmentPicture(const char* name) {
    static const bool registered = (RegisterAlignmentPictures(), true);
    (void)registered;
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

} // namespace ui::bitmap::dialogs
