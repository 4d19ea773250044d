#include "LogPageText.h"

#include <QHash>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFrame>
#include <QVariant>

namespace ui::app {

bool PrintLogPageAsText(const QString& html, const QUrl& page, QPrinter& printer) {
    // The document asks for a picture again on every page it draws; the printer writes a picture once
    // only when it is given the same image each time.
    QHash<QUrl, QVariant> pictures;
    QTextDocument document;
    document.setResourceProvider([&page, &pictures](const QUrl& name) -> QVariant {
        const auto known = pictures.constFind(name);
        if (known != pictures.constEnd())
            return *known;
        // The page names its pictures the Windows way ("..\orlinde.gif"); the browser reads the
        // backslash as a slash.
        QString path = QUrl::fromPercentEncoding(name.toEncoded());
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QUrl file = page.resolved(QUrl(path));
        const QImage picture = file.isLocalFile() ? QImage(file.toLocalFile()) : QImage();
        return pictures[name] = picture.isNull() ? QVariant() : QVariant(picture);
    });
    // The page breaks its lines with <BR> only, all in one paragraph, which Qt lays out slowly (twice the
    // time of the lines as paragraphs). A break before text starts a paragraph instead, which looks the
    // same without margins; the other breaks (the head's, a blank line's) stay.
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>(?=[^\\s<])"),
                                              QRegularExpression::CaseInsensitiveOption);
    document.setDefaultStyleSheet(QStringLiteral("p { margin-top: 0; margin-bottom: 0 }"));
    document.setHtml(QString(html).replace(lineBreak, QStringLiteral("<p>")));
    QTextFrameFormat root = document.rootFrame()->frameFormat();
    root.clearBackground();
    document.rootFrame()->setFrameFormat(root);
    document.print(&printer);
    return printer.printerState() != QPrinter::Error;
}

} // namespace ui::app
