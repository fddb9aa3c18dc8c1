/*
 * Shows a notice in a modal message box; exec() runs its own event loop, so the call waits until
 * the user closes the box.
 */
#include "widgets/noticebox.h"

#include "widgets/qmessageboxx.h"

void showNotice(const Notice& notice)
{
    if (notice.isNull())
        return;
    qmessageboxx box;
    box.setIcon(notice.kind == Notice::Kind::Error ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setWindowTitle(notice.title);
    box.setText(notice.text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}
