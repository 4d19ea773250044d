#pragma once
// A line edit that holds a file or folder path. While it is not being edited and the path does not
// fit, it shows the path's end from a folder boundary after "…" (a name is cut only when the last
// one alone does not fit); the whole path is its tooltip. text() is always the whole path.

#include <QLineEdit>

class QFontMetrics;

namespace ui::base {

class PathEdit : public QLineEdit {
public:
    explicit PathEdit(QWidget* parent = nullptr);

    // What the field shows while it is not being edited.
    QString ShownText() const;
    // The end of path that fits in width: the whole path, else "…" and the path from a '/' on.
    static QString PathTail(const QString& path, const QFontMetrics& metrics, int width);
    // Room for about 45 characters, so that a path's last names can be read.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The rectangle the text is drawn in.
    QRect TextRect() const;
};

} // namespace ui::base
