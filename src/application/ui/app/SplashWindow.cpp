#include "ui/app/SplashWindow.h"
#include "ui/base/PaintOnScreen.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

namespace ui::app {

namespace {
bool splashEnabled = false;
QPointer<SplashWindow> shownSplash;

QPixmap LoadPicture(const QString& path) {
    if (!QFile::exists(path))
        return {};
    if (path.endsWith(".svg", Qt::CaseInsensitive)) {
        QSvgRenderer svg(path);
        if (!svg.isValid())
            return {};
        QPixmap pixmap(svg.defaultSize());
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        svg.render(&painter);
        return pixmap;
    }
    return QPixmap(path);
}

// Lets the window system's answers in while the operator's input stays queued.
void ProcessAllButInput() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

void SplashWindow::SetEnabled(bool enabled) {
    splashEnabled = enabled;
}

bool SplashWindow::Enabled() {
    return splashEnabled;
}

SplashWindow* SplashWindow::Shown() {
    return shownSplash.data();
}

SplashWindow* SplashWindow::ShowIfEnabled(QWidget* parent, const QString& picturePath) {
    if (!splashEnabled || shownSplash)
        return nullptr;
    const QPixmap picture = LoadPicture(picturePath);
    if (picture.isNull())
        return nullptr;
    // The owner first, so that the splash comes onto a painted window and is painted as it comes.
    if (parent && parent->isVisible())
        base::PaintOnceOnScreen(*parent->window(), ProcessAllButInput);
    auto* splash = new SplashWindow(parent, picture);
    shownSplash = splash;
    splash->show();
    splash->raise();
    // The wait for the window system lets events in: one may close the splash, and with it go.
    if (!splash->PaintNow())
        return nullptr;
    // The owner may still come to the front as it is first activated; the splash stays above it.
    QTimer::singleShot(0, splash, [splash] { splash->raise(); });
    return splash;
}

SplashWindow::SplashWindow(QWidget* parent, const QPixmap& picture)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(picture) {
    setObjectName("Splash");
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(picture_.size() / picture_.devicePixelRatio());
    // Centred on the owner, or on the screen without one.
    const QRect over = parent ? QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size())
                              : (screen() ? screen()->geometry() : QRect(0, 0, 1024, 768));
    move(over.center() - rect().center());
    qApp->installEventFilter(this);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer); // never early
    connect(&timer_, &QTimer::timeout, this, &SplashWindow::Hide);
}

bool SplashWindow::PaintNow() {
    // Painted once the window system shows it (the operator's input stays queued meanwhile). The
    // paint is sent to the display server at once, and a round trip to it returns only after the
    // server has drawn it: the time counts from there. Not shown in time, it goes anyway.
    const QPointer<SplashWindow> alive(this);
    base::PaintOnceOnScreen(*this, ProcessAllButInput, kMapWaitMilliseconds);
    if (!alive || shownSplash != this)
        return false;
    QGuiApplication::sync();
    if (!alive || shownSplash != this)
        return false;
    timer_.start(kShowMilliseconds);
    return true;
}

SplashWindow::~SplashWindow() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void SplashWindow::Hide() {
    timer_.stop();
    qApp->removeEventFilter(this);
    QWidget* owner = parentWidget();
    shownSplash.clear();
    close();
    if (owner)
        owner->repaint();
}

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

bool SplashWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
        if (watched->isWidgetType() || watched->isWindowType()) {
            Hide();
            return true; // the press that removed the splash goes no further
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui::app
