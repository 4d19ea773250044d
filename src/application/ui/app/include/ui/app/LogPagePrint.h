#pragma once
// The log page printed on the program's printer in the background, as text (LogPageText.h). The page
// the document last wrote is read when the print starts; a thread of its own lays it out and paints the
// printer. Ending the program while that thread paints would destroy the printer under it, so the
// program ends only after the print (see MainFrame); the print does not depend on the log view or its
// document, which may close meanwhile. One print at a time: the shared printer is busy from start to
// end.

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QThread;

namespace ui::app {

class LogPagePrint : public QObject {
    Q_OBJECT
public:
    // Starts printing the page at page (a local file) on the shared printer; null while another print
    // runs.
    static LogPagePrint* Start(const QUrl& page);
    // The print now running, or null.
    static LogPagePrint* Running();

    ~LogPagePrint() override;

signals:
    // The print has ended, the page printed whole or not at all (the operator is told when not).
    void Finished(bool printed);

private:
    explicit LogPagePrint(const QUrl& page);
    void End(bool printed);

    std::unique_ptr<QThread> thread_;
    // Written by the thread, read once it has finished.
    bool printed_ = false;
};

} // namespace ui::app
