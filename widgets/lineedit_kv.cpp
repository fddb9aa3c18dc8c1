/*
 * Styles the field and reports focus changes by signal.
 */
#include "widgets/lineedit_kv.h"

#include "widgets/darkstyle.h"

lineEdit_KV::lineEdit_KV(QWidget* parent)
    : QLineEdit(parent)
{
    setStyleSheet(QStringLiteral("QLineEdit{background: white; color: black;}") + darkMenuStyle());
}

lineEdit_KV::~lineEdit_KV() = default;

void lineEdit_KV::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    emit focussed(true);
    emit focussOn(true);
}

void lineEdit_KV::focusOutEvent(QFocusEvent* event)
{
    // Sent before the base class handles the loss of focus, so listeners run ahead of its
    // editingFinished signal.
    emit focussed(false);
    emit focussOff(false);
    QLineEdit::focusOutEvent(event);
}
