#include "widgets/lineedit_kv.h"

lineEdit_KV::lineEdit_KV(QWidget* parent)
    : QLineEdit(parent)
{
    setStyleSheet(QStringLiteral(
        "QLineEdit{background: white; color: black;}"
        "QMenu {background-color: rgb(93,93,93); color: white; border: 1px outset black}"
        "QMenu::item {background-color: rgb(93,93,93); color: white;}"
        "QMenu::item:selected {background-color: rgb(100,100,100); color: white;}"
        "QMenu::item:disabled {background-color: rgb(93,93,93); color: lightgray;}"));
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
    emit focussed(false);
    emit focussOff(false);
    QLineEdit::focusOutEvent(event);
}
