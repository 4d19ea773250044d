#include "ui/app/LogPagePrint.h"
#include "LogPageText.h"

#include "ui/base/SharedPrinter.h"

#include "afx/UiServices.h"

#include <QFile>
#include <QPointer>
#include <QPrinter>
#include <QStringDecoder>
#include <QThread>

namespace ui::app {

namespace {
QPointer<LogPagePrint> running;
} // namespace

LogPagePrint* LogPagePrint::Start(const QUrl& page) {
    if (running)
        return nullptr;
    running = new LogPagePrint(page);
    return running;
}

LogPagePrint* LogPagePrint::Running() {
    return running;
}

LogPagePrint::LogPagePrint(const QUrl& page) {
    base::SetPrinterBusy(true);
    // Read here, on the thread that writes the page, so that the print never sees a page half
    // written.
    QFile file(page.toLocalFile());
    if (!page.isLocalFile() || !file.open(QIODevice::ReadOnly)) {
        // Ended once the caller has had the print to connect to.
        QMetaObject::invokeMethod(
            this, [this] { End(false); }, Qt::QueuedConnection);
        return;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    QString html = decoder(bytes);
    QPrinter* printer = &base::SharedPrinter();
    thread_.reset(QThread::create([this, html = std::move(html), page, printer] {
        printed_ = PrintLogPageAsText(html, page, *printer);
    }));
    connect(thread_.get(), &QThread::finished, this, [this] { End(printed_); });
    thread_->start();
}

LogPagePrint::~LogPagePrint() = default;

void LogPagePrint::End(bool printed) {
    base::SetPrinterBusy(false);
    running = nullptr;
    if (!printed)
        AfxMessageBox("The log page could not be printed.", MB_OK | MB_ICONERROR);
    emit Finished(printed);
    deleteLater();
}

} // namespace ui::app
