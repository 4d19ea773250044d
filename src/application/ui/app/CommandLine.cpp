#include "ui/app/CommandLine.h"

namespace ui::app {

namespace {

StartOptions::Registration RegistrationSwitch(const QString& line) {
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != '-' && line[i] != '/')
            continue;
        const QString rest = line.mid(i + 1);
        if (rest.compare("UnregServer", Qt::CaseInsensitive) == 0)
            return StartOptions::Registration::Unregister;
        if (rest.compare("RegServer", Qt::CaseInsensitive) == 0)
            return StartOptions::Registration::Register;
    }
    return StartOptions::Registration::None;
}

} // namespace

StartOptions ParseCommandLine(const QStringList& arguments) {
    StartOptions options;
    options.registration = RegistrationSwitch(arguments.join(' '));
    for (const QString& argument : arguments) {
        if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/'))
            continue; // a file name: not opened
        const QString flag = argument.mid(1);
        if (flag.compare("Embedding", Qt::CaseInsensitive) == 0 ||
            flag.compare("Automation", Qt::CaseInsensitive) == 0) {
            options.embedding = true;
            options.showSplash = false;
        } else if (flag.startsWith("-quit-after=")) {
            bool ok = false;
            const int ms = flag.mid(12).toInt(&ok);
            if (ok && ms >= 0)
                options.quitAfterMilliseconds = ms;
        } else if (flag.startsWith("-process=")) {
            options.processFile = flag.mid(9);
        } else if (flag.startsWith("-scans=")) {
            bool ok = false;
            const int scans = flag.mid(7).toInt(&ok);
            if (ok && scans > 0)
                options.scans = scans;
        } else if (flag.startsWith("-screenshots=")) {
            options.screenshotFolder = flag.mid(13);
        }
    }
    return options;
}

} // namespace ui::app
