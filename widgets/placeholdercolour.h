#pragma once

class QWidget;

// The program's looks give input fields their text colour through style
// sheets, and Qt then draws placeholders in that very colour, as if typed: an
// empty field looks filled. Every field that draws a placeholder gets it in its
// text colour at half strength whenever its palette is made or changed,
// unless its look chose a placeholder colour of its own.

// Watches the widgets of this application (idempotent). Called when the
// application starts, by any program that uses the program's looks.
void keepPlaceholdersFaint();
// The rule itself, on one widget.
void fadePlaceholder(QWidget* widget);
