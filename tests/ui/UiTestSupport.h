#pragma once
// Shared by the widget tests: a temporary start-up folder with its own settings file and class
// registry, and answerers for the program's modal message boxes and dialogs.

#include "afx/IniProfileSettings.h"
#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace ui_test {

// A fresh start-up folder, settings file, class registry and XDG data folder, for one test.
class TestHome {
public:
    TestHome() {
        ::setenv("VARNOLUX_HOME", Path().toLocal8Bit().constData(), 1);
        ::setenv("VARNOLUX_COM_REGISTRY", (Path() + "/com-classes.ini").toLocal8Bit().constData(), 1);
        ::setenv("XDG_DATA_HOME", (Path() + "/data").toLocal8Bit().constData(), 1);
        ::setenv("XDG_STATE_HOME", (Path() + "/state").toLocal8Bit().constData(), 1);
        settings_ =
            std::make_shared<afx::IniProfileSettings>((Path() + "/settings.ini").toLocal8Bit().constData());
        afx::SetProfile(settings_);
        afx::SetStartupFolder(Path().toLocal8Bit().constData());
    }
    ~TestHome() { afx::SetProfile(nullptr); }
    QString Path() const { return dir_.path(); }
    afx::ProfileSettings& Settings() { return *settings_; }

private:
    QTemporaryDir dir_;
    std::shared_ptr<afx::IniProfileSettings> settings_;
};

// Opens window's menu titled menu (as its menu bar shows it, "&File") and clicks item with the mouse.
inline void ChooseFromMenu(QMainWindow& window, const QString& menu, QAction* item) {
    QMenu* opened = nullptr;
    for (QAction* action : window.menuBar()->actions())
        if (action->text() == menu)
            opened = action->menu();
    QVERIFY(opened);
    opened->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(opened));
    QVERIFY(opened->actions().contains(item));
    QTest::mouseClick(opened, Qt::LeftButton, {}, opened->actionGeometry(item).center());
}

// Watches for modal message boxes while it lives; records each text and presses the next queued
// button (then the box's escape or default button).
class MessageBoxAnswers : public QObject {
public:
    MessageBoxAnswers() {
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start(20);
    }
    void Queue(QMessageBox::StandardButton button) { answers_.push_back(button); }
    const QStringList& Texts() const { return texts_; }
    const QStringList& Titles() const { return titles_; }
    void Clear() {
        texts_.clear();
        titles_.clear();
    }

private:
    void Poll() {
        // Marked rather than remembered by address: a later box may be made where an answered one was.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property(kAnswered).toBool())
            return;
        box->setProperty(kAnswered, true);
        texts_ << box->text();
        titles_ << box->windowTitle();
        QAbstractButton* button = nullptr;
        if (!answers_.empty()) {
            button = box->button(answers_.front());
            answers_.pop_front();
        }
        if (!button)
            button = box->escapeButton() ? box->escapeButton() : box->defaultButton();
        if (button)
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    }

    QTimer timer_;
    std::deque<QMessageBox::StandardButton> answers_;
    QStringList texts_;
    QStringList titles_;
    static constexpr const char* kAnswered = "ui_test_answered";
};

// The widths of the runs of pixels in row y of image, from column begin to end, for which inRun holds.
inline std::vector<int> PixelRuns(const QImage& image, int y, int begin, int end,
                                  const std::function<bool(QRgb)>& inRun) {
    std::vector<int> runs;
    int run = 0;
    for (int x = begin; x < end; ++x) {
        if (inRun(image.pixel(x, y))) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.push_back(run);
    return runs;
}

} // namespace ui_test
