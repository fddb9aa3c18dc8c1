/*
 * Puts a Yes/No question before a save that would overwrite a file, and returns at once when there
 * is nothing to ask.
 */
#include "widgets/replacequestion.h"

#include "widgets/qmessageboxx.h"

#include <QCoreApplication>
#include <QFileInfo>

bool mayReplaceFile(const QString& title, const QString& chosen, const QString& path)
{
    // With chosen "rapport" and path "rapport.pdf", the box appears only if rapport.pdf exists.
    if (path == chosen || !QFileInfo::exists(path))
        return true;
    qmessageboxx question;
    question.setIcon(QMessageBox::Warning);
    question.setWindowTitle(title);
    question.setText(QCoreApplication::translate("ReplaceQuestion", "%1 existe déjà.\nVoulez-vous le remplacer ?")
                         .arg(QFileInfo(path).fileName()));
    question.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    question.setButtonText(QMessageBox::Yes, QCoreApplication::translate("ReplaceQuestion", "Oui"));
    question.setButtonText(QMessageBox::No, QCoreApplication::translate("ReplaceQuestion", "Non"));
    // Enter keeps the existing file; any result but Yes counts as a refusal.
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}
