#pragma once

#include <QString>

// The settings and first-run dialogs' message box: the program's box with its
// title, text and one Ok button, run modally.
void showSettingsBox(const QString& title, const QString& text);
