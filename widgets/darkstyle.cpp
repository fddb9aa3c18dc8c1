/*
 * Returns Qt style sheet text for callers to apply, and registers a hook that runs when the
 * application object is constructed.
 */
#include "widgets/darkstyle.h"

#include "widgets/placeholdercolour.h"

#include <QCoreApplication>

// The looks below colour input text; their placeholders stay faint in every
// program that uses them.
Q_COREAPP_STARTUP_FUNCTION(keepPlaceholdersFaint)

QString darkPanelStyle(const QString& selector)
{
    return selector + QStringLiteral(" {background: rgb(93,93,93);color: white;}");
}

QString darkDialogStyle(const QString& selector)
{
    // The field rule must come last: QWidget also matches its subclasses, and between equally
    // specific rules the later one wins.
    return darkPanelStyle(selector)
        + QStringLiteral("QLineEdit, QTextEdit, QComboBox {background: white;color: black;}");
}

QString darkButtonStyle()
{
    // Hovering drops the side padding from 10px to 2px, as the state makes that rule more
    // specific.
    return QStringLiteral(
        "QPushButton:!hover{ border:none; }"
        "QPushButton {padding-top: 5px; padding-bottom: 5px; padding-left: 10px; padding-right: 10px;}"
        "QPushButton:hover{padding:2px 2px 2px 2px;}");
}

QString darkMenuStyle()
{
    // A disabled item that is also selected stays at 93, not 100, because its rule comes later.
    return QStringLiteral("QMenu {background-color: rgb(93,93,93); color: white; border: 1px outset black}"
                          "QMenu::item {background-color: rgb(93,93,93); color: white;}"
                          "QMenu::item:selected {background-color: rgb(100,100,100); color: white;}"
                          "QMenu::item:disabled {background-color: rgb(93,93,93); color: lightgray;}");
}
