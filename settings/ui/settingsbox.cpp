/*
 * Builds a message box on the stack and returns only after its exec() ends.
 */
#include "settings/ui/settingsbox.h"

#include "widgets/qmessageboxx.h"

void showSettingsBox(const QString& title, const QString& text)
{
    qmessageboxx box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
