#pragma once

#include <QStringList>

// The fonts compiled into the program, by resource path.
extern const char* const EmbeddedFontPaths[5];

// Registers the embedded fonts ("Gotham" and "backwards") with the font
// database; returns the families of the fonts that loaded. Call once, after
// kvInitResources(), on the GUI thread.
QStringList registerEmbeddedFonts();
