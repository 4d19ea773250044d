#pragma once
// The whole-number fields of the line tolerance dialogs: what they accept and how a refusal is told.

#include <QString>

#include <optional>

class QLineEdit;
class QWidget;

namespace ui::mask::dialogs {

// An edit for a line tolerance: digits with an optional leading minus.
QLineEdit* LineToleranceEdit(QWidget* parent);

// The field's value when it is a whole number within min..max (min > max: any whole number);
// otherwise the refusal is shown, the field takes the focus and nothing is returned.
std::optional<int> ReadWholeNumber(QLineEdit* field, int min, int max);

} // namespace ui::mask::dialogs
