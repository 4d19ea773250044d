#pragma once
// The operator program as a widget test runs it: a fresh test home, an answerer for its message boxes
// and the application started without arguments, its main frame shown and the splash put away. Made in
// a test's init() and dropped in its cleanup(); the application goes first, the test home last.

#include "UiTestSupport.h"

#include "support/BuildPaths.h"
#include "support/RunProgram.h"

#include "ui/app/Application.h"
#include "ui/app/MainFrame.h"
#include "ui/app/SplashWindow.h"

#include <QTest>
#include <QtGlobal>

namespace ui_test {

class RunningProgram {
public:
    // Starts the program; false (with the reason on QtTest's output) where it ends at its start or its
    // main frame does not show.
    [[nodiscard]] bool Start() {
        if (const std::optional<int> ended = app_.Start({})) {
            qWarning("the program ended at its start with %d", *ended);
            return false;
        }
        if (ui::app::SplashWindow::Shown())
            ui::app::SplashWindow::Shown()->Hide();
        return QTest::qWaitForWindowExposed(&Frame());
    }

    // Registers the vehicle database component in the test home's class registry, then starts.
    [[nodiscard]] bool StartWithDatabaseComponent() {
        if (test_support::RunProgram(
                {test_support::TargetFile("regsvr"), test_support::TargetFile("Kortabase")}) != 0) {
            qWarning("regsvr could not register the vehicle database component");
            return false;
        }
        return Start();
    }

    ui::app::Application& App() { return app_; }
    ui::app::MainFrame& Frame() { return *app_.Frame(); }
    TestHome& Home() { return home_; }
    MessageBoxAnswers& Boxes() { return boxes_; }

private:
    TestHome home_;
    MessageBoxAnswers boxes_;
    ui::app::Application app_;
};

} // namespace ui_test
