// The editor's export menu: the order document as a PDF (simple or with the
// photo pages) and the case file.

#include "editor/ui/fiche.h"

#include "core/constants.h"
#include "core/ownevents.h"
#include "core/threadpool.h"
#include "dispatch/sendrules.h"
#include "dispatch/ui/printer.h"
#include "editor/fichedocument.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"
#include "widgets/qmessageboxx.h"
#include "widgets/replacequestion.h"
#include "widgets/savedfile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>

namespace
{

void errorBox(const QString& text)
{
    qmessageboxx box;
    box.setWindowTitle(fiche::tr("Erreur"));
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace

void fiche::connectExports()
{
    connect(actionPdfSimple, &QAction::triggered, this, &fiche::exportPdfSimple);
    connect(actionPdfDetaille, &QAction::triggered, this, &fiche::exportPdfDetaille);
    connect(actionExporterFiche, &QAction::triggered, this, &fiche::saveFiche);
}

void fiche::saveFiche()
{
    const OpenFrames::Scope frame(mFrames);
    const FicheDocument& doc = *mDocument;
    if (!mSociete || !mUtilisateur || !SendRules::isRealCloudId(mSociete->idCloud)
        || !SendRules::isRealCloudId(mUtilisateur->idCloud)) {
        errorBox(tr("Fonction d'export momentanément indisponible."));
        return;
    }
    QDir().mkpath(ImportExportDir());
    const QString folder
        = DialogSeams::getExistingDirectory(this, tr("Ouvrir"), ImportExportDir(), QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    const QString name = SendRules::caseFileName(doc.prenom, doc.nom, QDateTime::currentDateTimeUtc().date());
    // Written on the pool, photos and all, while the window answers.
    SQL_tools* tools = mSqlTools;
    const uint idUser = doc.idUser;
    const uint idFiche = doc.idFiche;
    const bool sent = doc.avancement != 0;
    if (!tools || !kvRunAnswering([=] { return tools->exportFiche(folder, idUser, idFiche, sent, name); })) {
        errorBox(tr("Erreur lors de l'export de la fiche.") + QStringLiteral(" ")
            + tr("Causes possibles :\n\t- Utilisation de caractères spéciaux dans le nom de dossier (pour "
                 "informations, concernant le nom du fichier, les caractères non alpha numériques ont été "
                 "automatiquement remplacés)\n\t- Problème de droit en écriture\n\t- Espace disque insuffisant"));
    }
}

void fiche::exportPdfSimple()
{
    exportPdf(false);
}

void fiche::exportPdfDetaille()
{
    exportPdf(true);
}

void fiche::exportPdf(bool detailed)
{
    const OpenFrames::Scope frame(mFrames);
    const FicheDocument& doc = *mDocument;
    const QString proposal = SendRules::exportPdfProposal(ImportExportDir(), doc.nom, doc.prenom);
    const QString chosen = DialogSeams::getSaveFileName(this, tr("Export PDF"), proposal, tr("Fichier PDF (*.pdf)"));
    if (chosen.isEmpty())
        return;
    const QString path = SendRules::exportPdfPath(chosen);
    if (!mayReplaceFile(tr("Export PDF"), chosen, path))
        return;
    setEnabled(false);
    KvEvents::runPending();
    // The new document is painted beside the name and takes it once whole:
    // what stands there stays until then, and stays when the painting fails.
    // A folder there, or in a folder that takes no new file, is no file that
    // can be replaced.
    const QFileInfo standing(path);
    if (standing.exists() && (standing.isDir() || !QFileInfo(standing.absolutePath()).isWritable())) {
        errorBox(tr("Impossible de remplacer le fichier PDF. Celui-ci est ouvert dans un autre programme, ou vous ne "
                    "disposez pas des droits suffisants."));
        setEnabled(true);
        return;
    }
    // Painted on the pool while the window answers.
    bool abandoned = false;
    const bool printed = mPrinter && writeDocumentAnswering(path, true, detailed, &abandoned);
    if (abandoned) {
        setEnabled(true);
        return;
    }
    // A failed print is said, and nothing is opened.
    if (!printed || !QFile::exists(path))
        errorBox(tr("Le fichier PDF n'a pas pu être écrit."));
    else
        openSavedFile(path);
    setEnabled(true);
}
