#pragma once
// What the program's command line asks for.

#include <QStringList>

namespace ui::app {

struct StartOptions {
    enum class Registration { None, Register, Unregister };
    Registration registration = Registration::None;
    // -Embedding or -Automation: a start for a component client, which this program does not serve.
    bool embedding = false;
    bool showSplash = true;
    // --quit-after=MS: close the main window that many milliseconds after it is shown (scripts).
    int quitAfterMilliseconds = -1;
    // --process=FILE: open this .psr with every view and connect and auto-process (scripts, the demo).
    QString processFile;
    // --scans=N: with --process, end once N vehicles are processed; -1 runs on.
    int scans = -1;
    // --screenshots=DIR: where such a run saves its views as pictures.
    QString screenshotFolder;
};

// arguments: the command line without the program's own name. A registration switch counts only
// where '-' or '/' and the switch's name, in any case, end the command line. A file named on the
// command line is not opened.
StartOptions ParseCommandLine(const QStringList& arguments);

} // namespace ui::app
