#pragma once
// The splash picture over the main window after start-up: it goes after 750 ms or at the first key
// press or mouse click, and that press is not passed on to the program.

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ui::app {

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowMilliseconds = 750;
    // The longest start-up waits for the window system to map the splash.
    static constexpr int kMapWaitMilliseconds = 2000;

    // Program-wide switch, off until the command line enables it.
    static void SetEnabled(bool enabled);
    static bool Enabled();
    // Shows the splash centred over parent when enabled and none is shown; the picture comes from
    // picturePath (an SVG or bitmap file or resource). Returns the window, or null when none shows.
    static SplashWindow* ShowIfEnabled(QWidget* parent, const QString& picturePath = ":/pictures/splash.svg");
    // The splash now shown, or null.
    static SplashWindow* Shown();
    // Closes the splash and repaints the window under it at once.
    void Hide();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SplashWindow(QWidget* parent, const QPixmap& picture);
    ~SplashWindow() override;
    // Paints the picture once the window is on the screen, and starts the time it stays. False when
    // the splash was closed (and may be gone) meanwhile.
    bool PaintNow();

    QPixmap picture_;
    QTimer timer_;
};

} // namespace ui::app
