#pragma once
// The program's one printer: Print Setup sets it up, and every view prints through it, so the
// printer, paper and orientation chosen once hold for every print of the session.

class QPrinter;
class QWidget;

namespace ui::base {

// Made on first use; lives until the program ends.
QPrinter& SharedPrinter();

// A print that paints in the background (the log page) holds the printer until it is done; Print
// Setup and the print dialogs wait for it, saying so.
void SetPrinterBusy(bool busy);

// Print Setup: the printer, its paper and its other settings chosen for the prints to come; nothing
// is printed. True when the operator confirmed them.
bool RunPrintSetup(QWidget* parent);

// The print dialog on the shared printer, for one page; true when the operator chose to print.
// False, with a message, while a print runs in the background.
bool ChooseOnePagePrint(QWidget* parent);

} // namespace ui::base
