/*
 * Runs the mail check: the send blocks first, the box then blocks until closed, and only
 * afterwards does the caller get the boolean result.
 */
#include "dispatch/ui/testmailbox.h"

#include "dispatch/smtp.h"
#include "widgets/qmessageboxx.h"

bool sendTestMailWithResultBox(Smtp& smtp, const QString& to)
{
    const bool success = smtp.sendTestMail(to);
    showTestMailResult(success);
    return success;
}

void showTestMailResult(bool success)
{
    const Notice notice = Smtp::testMailResult(success);
    qmessageboxx box;
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(notice.title);
    box.setText(notice.text);
    box.exec();
}
