#pragma once
// A network address as four octet fields 0..255 with dots between them. A blank field reads 0.

#include <QWidget>

#include <array>

class QLineEdit;

namespace ui::tools {

class OctetAddressEdit : public QWidget {
    Q_OBJECT

public:
    explicit OctetAddressEdit(QWidget* parent = nullptr);

    std::array<int, 4> Octets() const;
    // Shows the four values without emitting fieldChanged.
    void SetOctets(const std::array<int, 4>& octets);
    QLineEdit* Field(int index) const { return fields_[static_cast<std::size_t>(index)]; }

signals:
    // The operator changed a field.
    void fieldChanged();

private:
    std::array<QLineEdit*, 4> fields_{};
};

} // namespace ui::tools
