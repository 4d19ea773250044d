#pragma once
// The log page printed on the program's printer in the background, by a browser view of its own. The
// browser makes the page into PDF and then paints the printer from a thread of its own; destroying
// the printing view before it reports the end crashes the browser, and ending the program while that
// thread paints destroys the printer under it. So the print does not depend on the log view or its
// document, which may close meanwhile, and the program ends only after it (see MainFrame).
// One print at a time: the shared printer is busy from start to end.

#include <QObject>
#include <QUrl>

#include <memory>

class QWebEngineView;

namespace ui::app {

class LogPagePrint : public QObject {
    Q_OBJECT
public:
    // Starts printing the page at page on the shared printer; null while another print runs.
    static LogPagePrint* Start(const QUrl& page);
    // The print now running, or null.
    static LogPagePrint* Running();

    ~LogPagePrint() override;

signals:
    // The print has ended, the page printed whole or not at all (the operator is told when not).
    void Finished(bool printed);

private:
    explicit LogPagePrint(const QUrl& page);
    void Print(bool loaded);
    void End(bool printed);

    static constexpr int kPrintResolution = 300;

    std::unique_ptr<QWebEngineView> view_;
    // The printer's resolution before the print, restored at its end; 0 before the print starts.
    int resolutionBeforePrint_ = 0;
};

} // namespace ui::app
