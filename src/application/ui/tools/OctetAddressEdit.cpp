#include "ui/tools/OctetAddressEdit.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace ui::tools {

OctetAddressEdit::OctetAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("octet%1").arg(i + 1));
        field->setValidator(new QIntValidator(0, 255, field));
        field->setMaxLength(3);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
        connect(field, &QLineEdit::textEdited, this, &OctetAddressEdit::fieldChanged);
        layout->addWidget(field);
        fields_[i] = field;
    }
    layout->addStretch(1);
}

std::array<int, 4> OctetAddressEdit::Octets() const {
    std::array<int, 4> out{};
    for (std::size_t i = 0; i < fields_.size(); ++i)
        out[i] = fields_[i]->text().toInt(); // blank: 0
    return out;
}

void OctetAddressEdit::SetOctets(const std::array<int, 4>& octets) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const QSignalBlocker quiet(fields_[i]);
        fields_[i]->setText(QString::number(octets[i]));
    }
}

} // namespace ui::tools
