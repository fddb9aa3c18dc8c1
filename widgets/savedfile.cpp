/*
 * Hands a file to the desktop's opener and reacts only to failure: openFileOrTell logs it and then
 * runs the callback, for which openSavedFile supplies a message box.
 */
#include "widgets/savedfile.h"

#include "core/logtext.h"
#include "widgets/dialogseams.h"
#include "widgets/qmessageboxx.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QUrl>

void openFileOrTell(const QString& path, std::function<void()> notOpened)
{
    // The handler owns copies of path and notOpened, since it may run after this function has
    // returned and its parameters are gone.
    DialogSeams::openUrl(QUrl::fromLocalFile(path), [path, notOpened = std::move(notOpened)](bool opened) {
        if (opened)
            return;
        qWarning().noquote() << "Saved file not opened, no program took it:" << logExcerpt(path, MaxLoggedTextChars);
        notOpened();
    });
}

void openSavedFile(const QString& path)
{
    openFileOrTell(path, [path] {
        qmessageboxx box;
        box.setWindowTitle(QCoreApplication::translate("SavedFile", "Fichier enregistré"));
        box.setText(QCoreApplication::translate(
            "SavedFile", "Le fichier a été enregistré ici :\n%1\nAucun programme de cet ordinateur n'a pu l'ouvrir.")
                        .arg(QDir::toNativeSeparators(path)));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    });
}
