// varnolux: the operator's program.
#include "ui/app/Application.h"
#include "ui/app/MainFrame.h"
#include "ui/base/GlViewBase.h"
#include "ui/base/QtUiServices.h"
#ifdef VARNOLUX_VRML_VIEW
#include "ui/vrml/VrmlSchemeHandler.h"
#endif

#include "qvtlink/QvtLink.h"

#include "ado/file_guard.h"
#include "afx/IniProfileSettings.h"
#include "afx/ProfileSettings.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// VARNOLUX_QVT_PORT: the inspection system's TCP port where it is not the standard 70 (simulators).
bool UseQvtPortFromEnvironment() {
    const char* text = std::getenv("VARNOLUX_QVT_PORT");
    if (!text || !*text)
        return true;
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    QvtLinkConfig config;
    QvtLinkGetConfig(&config);
    config.port = static_cast<uint16_t>(port);
    return *end == '\0' && port >= 1 && port <= 65535 && QvtLinkSetConfig(&config) == 0;
}

void OnTerminate(int) {
    // Seen at once by a wait on a peer, which handles no events; the rest follows through the pipe.
    ui::base::QtUiServices::RequestEnd();
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    // Before any database connection of the program, the Qt driver's included.
    ado::GuardSqliteFiles();
    // The browser views' sandbox cannot run as root.
    if (::geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX"))
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    if (!UseQvtPortFromEnvironment()) {
        std::fprintf(stderr, "varnolux: VARNOLUX_QVT_PORT is not a port number (1 to 65535)\n");
        return 2;
    }
    ui::base::EnableSharedGlContexts();
#ifdef VARNOLUX_VRML_VIEW
    ui::vrml::RegisterVrmlScheme();
#endif
    QApplication qt(argc, argv);
    QApplication::setOrganizationName("Varnolux");
    QApplication::setApplicationName("Varnolux");
    afx::SetProfile(std::make_shared<afx::IniProfileSettings>());

    int status = 0;
    {
        ui::app::Application app;
        if (const auto ended = app.Start(QApplication::arguments().mid(1))) {
            status = *ended;
        } else {
            // SIGTERM, SIGHUP and SIGINT end the program within seconds, whatever is up
            // (Application::Terminate).
            if (::pipe(signalPipe) == 0) {
                std::signal(SIGTERM, OnTerminate);
                std::signal(SIGHUP, OnTerminate);
                std::signal(SIGINT, OnTerminate);
                auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &qt);
                QObject::connect(notifier, &QSocketNotifier::activated, [&app] {
                    char byte = 0;
                    [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
                    app.Terminate();
                });
            }
            QApplication::setQuitOnLastWindowClosed(true);
            status = QApplication::exec();
            app.NameVehiclesStillHeld();
            if (status == 0)
                status = app.ExitStatus();
        }
    }
    afx::SetProfile(nullptr);
    return status;
}
