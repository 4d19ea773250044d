#pragma once
// "About Varnolux": the program's picture, contact text, build date and version.

#include <QDialog>

namespace ui::app {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent);
    static QString BuildDateText();
    static QString VersionText();
};

} // namespace ui::app
