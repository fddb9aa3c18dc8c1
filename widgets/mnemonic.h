#pragma once

#include <QString>

// Buttons, tool buttons, tabs, group box titles, actions and menus read "&" as
// the mark of their Alt shortcut and do not draw it. A name, a comment or a
// peer's text goes through this before it is put on one: each "&" doubled,
// it shows as typed and gives the widget no shortcut.
inline QString escapeMnemonic(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
