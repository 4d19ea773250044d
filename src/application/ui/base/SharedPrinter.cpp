#include "ui/base/SharedPrinter.h"

#include "afx/UiServices.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace ui::base {

namespace {
QPrinter* printer = nullptr;
bool printerBusy = false;

bool RefusedWhileBusy() {
    if (printerBusy)
        AfxMessageBox("The printer is still printing the log page.  Try again when that print is done.",
                      MB_OK | MB_ICONINFORMATION);
    return printerBusy;
}
} // namespace

QPrinter& SharedPrinter() {
    if (!printer) {
        printer = new QPrinter(QPrinter::HighResolution);
        // Gone with the application object, while the print system is still there.
        qAddPostRoutine([] {
            delete printer;
            printer = nullptr;
        });
    }
    return *printer;
}

void SetPrinterBusy(bool busy) {
    printerBusy = busy;
}

bool RunPrintSetup(QWidget* parent) {
    if (RefusedWhileBusy())
        return false;
    QPrintDialog dialog(&SharedPrinter(), parent);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    // It confirms the choice; the print itself comes from a view's Print.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    return dialog.exec() == QDialog::Accepted;
}

bool ChooseOnePagePrint(QWidget* parent) {
    if (RefusedWhileBusy())
        return false;
    QPrintDialog dialog(&SharedPrinter(), parent);
    dialog.setMinMax(1, 1);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace ui::base
