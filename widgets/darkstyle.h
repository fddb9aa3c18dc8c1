#pragma once

#include <QString>

// The program's dark look, written once: grey panels with white text, white
// input fields, and grey pop-up menus.

// Grey background and white text for the widgets the selector names.
QString darkPanelStyle(const QString& selector = QStringLiteral("QWidget"));

// A grey panel whose line, text and combo fields stay white with black text.
QString darkDialogStyle(const QString& selector = QStringLiteral("QWidget"));

// Flat push buttons with room around their text, framed while hovered.
QString darkButtonStyle();

// Grey pop-up menus: white items, a lighter selected item, grey disabled ones.
QString darkMenuStyle();
