// Qt for a benchmark program of the user interface: the offscreen platform unless QT_QPA_PLATFORM names
// another, and an application that sees the program's name only (the rest of the command line is the
// benchmark's flags).
#pragma once

#include <QApplication>
#include <QtGlobal>

class QtBenchmarkApp {
public:
    explicit QtBenchmarkApp(char** argv) : app_(OffscreenUnlessSet(argc_), argv) {}

private:
    static int& OffscreenUnlessSet(int& argc) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }

    int argc_ = 1;
    QApplication app_;
};
