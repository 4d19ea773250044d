#pragma once
// The log page printed as text: its HTML laid out by Qt's rich text and painted on a printer, so that
// the paper (or PDF file) holds the lines themselves, not a picture of them.

#include <QString>
#include <QUrl>

class QPrinter;

namespace ui::app {

// Prints html, the log page read from page, on printer; safe on a thread of its own while nothing else
// uses the printer. The page's pictures are read beside it as the browser reads them; its tiled
// background stays off the paper, as a browser leaves it. False when the printer could not be painted.
bool PrintLogPageAsText(const QString& html, const QUrl& page, QPrinter& printer);

} // namespace ui::app
