#pragma once
// The report dialog: the report day, "Generate Report" (the shift report pages of that day,
// written by the document and shown by the log view), and the two name lists the report uses,
// opened in the operator's text editor through the desktop. Changing the date sets the
// document's report day without writing a report. Enter and Esc close it.

#include <QDialog>

class CVarnoluxDoc;
class QDateEdit;

namespace ui::tools {

class CDialogReporter : public QDialog {
    Q_OBJECT

public:
    explicit CDialogReporter(CVarnoluxDoc& doc, QWidget* parent = nullptr);
    ~CDialogReporter() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TakeDate();
    void OnGenerateReport();
    // Opens the list in the start-up folder in the editor; an empty list is made first when there is none.
    // When no editor can be started, a box says so with the file's path.
    void EditList(const char* fileName);

    CVarnoluxDoc& doc_;
    QDateEdit* date_ = nullptr;
};

} // namespace ui::tools
