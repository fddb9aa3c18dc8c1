#pragma once

#include "order/listchoice.h"

class QAbstractButton;
class QLineEdit;
class QComboBoxNorva;

// Small pieces both order forms use on their controls.
namespace OrderForm
{

// What a list whose last entry is the free text shows.
ListChoice choiceOf(const QComboBoxNorva* combo);
// Makes the list a plain one, or an editable free text emptied and limited to `limit`.
void setFreeText(QComboBoxNorva* combo, bool freeText, int limit);
// Removes ";" from the text a field shows and writes it back without a change signal, so one
// keystroke stores one record; the cursor stays where it was in the text.
void cleanInPlace(QLineEdit* field);
void cleanInPlace(QComboBoxNorva* combo);
// An exclusive radio button cannot be unticked directly.
void untick(QAbstractButton* button);

} // namespace OrderForm
