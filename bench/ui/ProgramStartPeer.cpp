// The peer of program_start_bench: a minimal Qt program started the same way as varnolux, with one
// main window of the given size painted in the program's workspace grey; a file dropped on it is
// read whole and then a window in the CAD view's blue is shown where the program's CAD window comes.
//   program_start_peer WIDTH HEIGHT

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMainWindow>
#include <QMimeData>
#include <QPalette>
#include <QUrl>
#include <QWidget>

#include <cstdlib>

namespace {

QWidget* Filled(QWidget* parent, const QColor& colour) {
    auto* widget = new QWidget(parent);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    return widget;
}

class PeerWindow : public QMainWindow {
public:
    PeerWindow() {
        setWindowTitle("Varnolux");
        setAcceptDrops(true);
        setCentralWidget(Filled(this, QColor(128, 128, 128)));
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        const QList<QUrl> urls = event->mimeData()->urls();
        if (urls.isEmpty())
            return;
        event->acceptProposedAction();
        QFile file(urls.front().toLocalFile());
        if (!file.open(QIODevice::ReadOnly) || file.readAll().isEmpty())
            return;
        QWidget* view = Filled(centralWidget(), QColor(0, 0, 178));
        view->setGeometry(0, 0, centralWidget()->width() * 3 / 4, centralWidget()->height() * 3 / 4);
        view->show();
        view->repaint();
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    PeerWindow window;
    window.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    window.show();
    return app.exec();
}
