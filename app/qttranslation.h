#pragma once

class QString;
class QTranslator;

// Loads Qt's own translation `name` (such as "qt_fr_FR"; QTranslator also tries
// "qt_fr") from `folder`, or from Qt's installed translations when `folder`
// has none. The module catalogues that it names (qtbase_fr ...) are loaded from
// the same folder. False when neither folder has it.
bool loadQtTranslation(QTranslator& translator, const QString& name, const QString& folder);
