// varnolux: the operator's program.
#include "app/Application.h"
#include "app/MainFrame.h"
#include "base/GlViewBase.h"
#ifdef VARNOLUX_VRML_VIEW
#include "vrml/VrmlSchemeHandler.h"
#endif

#include "afx/IniProfileSettings.h"
#include "afx/ProfileSettings.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    // The browser views' sandbox cannot run as root.
    if (::geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX"))
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ui::EnableSharedGlContexts();
#ifdef VARNOLUX_VRML_VIEW
    vrml::RegisterVrmlScheme();
#endif
    QApplication qt(argc, argv);
    QApplication::setOrganizationName("Varnolux");
    QApplication::setApplicationName("Varnolux");
    afx::SetProfile(std::make_shared<afx::IniProfileSettings>());

    int status = 0;
    {
        ui::Application app;
        if (const auto ended = app.Start(QApplication::arguments().mid(1))) {
            status = *ended;
        } else {
            // SIGTERM and SIGINT close the main window as the operator would.
            if (::pipe(signalPipe) == 0) {
                std::signal(SIGTERM, OnTerminate);
                std::signal(SIGINT, OnTerminate);
                auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &qt);
                QObject::connect(notifier, &QSocketNotifier::activated, [&app] {
                    char byte = 0;
                    [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
                    if (app.Frame())
                        app.Frame()->close();
                });
            }
            QApplication::setQuitOnLastWindowClosed(true);
            status = QApplication::exec();
        }
    }
    afx::SetProfile(nullptr);
    return status;
}
