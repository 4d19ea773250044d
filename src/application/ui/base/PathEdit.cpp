#include "ui/base/PathEdit.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace ui::base {

namespace {
// QLineEdit's own margins around its text, inside the contents rectangle.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;
const QString kEllipsis = QStringLiteral("\u2026");
// The characters QLineEdit's own size hint makes room for, and those a path field asks for.
constexpr int kLineEditCharacters = 17;
constexpr int kPathCharacters = 45;
} // namespace

PathEdit::PathEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { setToolTip(text); });
}

QSize PathEdit::sizeHint() const {
    QSize hint = QLineEdit::sizeHint();
    hint.rwidth() +=
        fontMetrics().horizontalAdvance(QLatin1Char('x')) * (kPathCharacters - kLineEditCharacters);
    return hint;
}

QString PathEdit::PathTail(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    for (qsizetype at = path.indexOf(QLatin1Char('/'), 1); at >= 0;
         at = path.indexOf(QLatin1Char('/'), at + 1)) {
        const QString tail = kEllipsis + path.mid(at);
        if (metrics.horizontalAdvance(tail) <= width)
            return tail;
    }
    // Not even the last name fits: it loses its middle.
    const qsizetype last = path.lastIndexOf(QLatin1Char('/'));
    const QString lead = last >= 0 ? kEllipsis + QLatin1Char('/') : QString();
    return lead + metrics.elidedText(path.mid(last + 1), Qt::ElideMiddle,
                                     std::max(0, width - metrics.horizontalAdvance(lead)));
}

QRect PathEdit::TextRect() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    return contents.marginsRemoved(textMargins())
        .adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

QString PathEdit::ShownText() const {
    if (hasFocus() || echoMode() != QLineEdit::Normal)
        return text();
    return PathTail(text(), fontMetrics(), TextRect().width());
}

void PathEdit::paintEvent(QPaintEvent* event) {
    const QString shown = ShownText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace ui::base
