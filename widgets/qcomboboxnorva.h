#pragma once

#include <QComboBox>

// A combo box that stays dark grey when disabled, editable or not.
class QComboBoxNorva : public QComboBox
{
public:
    explicit QComboBoxNorva(QWidget* parent = nullptr);
    ~QComboBoxNorva() override;

    // Hides QComboBox::setEditable: the line edit of an editable box would
    // otherwise lose the disabled colour.
    void setEditable(bool editable);

    static const char* const StyleSheet;
};
