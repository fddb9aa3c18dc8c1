/*
 * Small control helpers that keep two rules: the last entry of a list stands for free text, and no
 * ";" stays in typed text.
 */
#include "order/ui/formhelpers.h"

#include "order/commanderecord.h"
#include "widgets/qcomboboxnorva.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalBlocker>

namespace OrderForm
{

ListChoice choiceOf(const QComboBoxNorva* combo)
{
    const int index = combo->currentIndex();
    // An empty list also lands here, since its index -1 equals 0 - 1. In a list of three, index 2
    // is the free text.
    if (index == combo->count() - 1)
        return ListChoice::other(combo->currentText());
    return { index, QString() };
}

void setFreeText(QComboBoxNorva* combo, bool freeText, int limit)
{
    combo->setEditable(freeText);
    if (!freeText)
        return;
    // Enter never adds the typed text as an entry: stored indices stay within the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // lineEdit() is null while the combo is not editable, so this has to follow setEditable(true).
    combo->lineEdit()->setMaxLength(limit);
    combo->clearEditText();
}

void cleanInPlace(QLineEdit* field)
{
    const QString text = field->text();
    if (!text.contains(QLatin1Char(';')))
        return;
    // Read before setText() moves the cursor. In "a;b;c" with the cursor at 4, two ";" precede it,
    // so it lands at 2 in "abc".
    const int cursor = field->cursorPosition() - text.left(field->cursorPosition()).count(QLatin1Char(';'));
    const QSignalBlocker blocker(field);
    field->setText(CommandeRecord::cleanText(text));
    field->setCursorPosition(cursor);
}

void cleanInPlace(QComboBoxNorva* combo)
{
    if (!combo->isEditable())
        return;
    // The combo relays its line edit's changes; block both.
    const QSignalBlocker blocker(combo);
    cleanInPlace(combo->lineEdit());
}

void untick(QAbstractButton* button)
{
    const bool exclusive = button->autoExclusive();
    // Qt keeps the checked button of an exclusive group checked, so exclusivity is lifted for the
    // change and then restored.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

} // namespace OrderForm
