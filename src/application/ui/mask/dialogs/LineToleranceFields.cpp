#include "LineToleranceFields.h"

#include "afx/UiServices.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace ui::mask::dialogs {

QLineEdit* LineToleranceEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("-?[0-9]{0,6}"), edit));
    return edit;
}

std::optional<int> ReadWholeNumber(QLineEdit* field, int min, int max) {
    bool ok = false;
    const int value = field->text().trimmed().toInt(&ok);
    if (!ok) {
        AfxMessageBox("Please enter an integer.", MB_ICONEXCLAMATION);
    } else if (min <= max && (value < min || value > max)) {
        CString text;
        text.Format("Please enter an integer between %d and %d.", min, max);
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        ok = false;
    }
    if (!ok) {
        field->setFocus();
        field->selectAll();
        return std::nullopt;
    }
    return value;
}

} // namespace ui::mask::dialogs
