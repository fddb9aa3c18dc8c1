/*
 * Applies one style sheet at construction and again after each switch to editable, once the base
 * class has created the line edit.
 */
#include "widgets/qcomboboxnorva.h"

const char* const QComboBoxNorva::StyleSheet = "QComboBox:disabled {background-color: rgb(93,93,93);}";

QComboBoxNorva::QComboBoxNorva(QWidget* parent)
    : QComboBox(parent)
{
    setStyleSheet(QString::fromLatin1(StyleSheet));
}

QComboBoxNorva::~QComboBoxNorva() = default;

void QComboBoxNorva::setEditable(bool editable)
{
    QComboBox::setEditable(editable);
    if (editable)
        setStyleSheet(QString::fromLatin1(StyleSheet));
}
