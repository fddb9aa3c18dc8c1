#include "widgets/savedfile.h"

#include "core/logtext.h"
#include "widgets/dialogseams.h"
#include "widgets/qmessageboxx.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QUrl>

bool openSavedFile(const QString& path)
{
    if (DialogSeams::openUrl(QUrl::fromLocalFile(path)))
        return true;
    qWarning().noquote() << "Saved file not opened, no program took it:" << logExcerpt(path, MaxLoggedTextChars);
    qmessageboxx box;
    box.setWindowTitle(QCoreApplication::translate("SavedFile", "Fichier enregistré"));
    box.setText(QCoreApplication::translate(
        "SavedFile", "Le fichier a été enregistré ici :\n%1\nAucun programme de cet ordinateur n'a pu l'ouvrir.")
                    .arg(QDir::toNativeSeparators(path)));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return false;
}
