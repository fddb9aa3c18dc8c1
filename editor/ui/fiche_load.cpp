/*
 * Opens a stored case in the editor window. The row is read and unpacked into the window's
 * document on a pool thread while this thread advances a progress display; the result then leads
 * either to an error box or to the finishing steps. Those steps run on this thread because they
 * touch widgets such as the guide menu, the photo gauge and the title. Both threads share the one
 * document, so nothing here reads it before the task has finished.
 */
#include "editor/ui/fiche.h"

#include "core/threadpool.h"
#include "editor/fichedocument.h"
#include "editor/ficheload.h"
#include "store/ficherecord.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/qmessageboxx.h"

#include <QDebug>
#include <QThread>

#include <limits>

namespace
{
void showLoadError(const QString& text)
{
    qmessageboxx box;
    box.setStyleSheet(QStringLiteral("QWidget {background: rgb(93,93,93);color: white;}"));
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(fiche::tr("Erreur"));
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
} // namespace

bool fiche::loadFiche(uint idFiche)
{
    const OpenFrames::Scope frame(mFrames);
    // The largest uint (4294967295 with 32 bits) means no case. It is refused before the document
    // is touched or a signal sent.
    if (idFiche == std::numeric_limits<uint>::max())
        return false;
    qDebug().noquote() << "fiche : connecting to fiche of ID : " + QString::number(idFiche) + " ;";
    emit setUiInactive();

    // The row is read on the pool, on a connection of the task's own, and
    // taken into the case there too (its photos inflated, its calibration
    // read): the editor is not shown yet, the window answers meanwhile.
    SQL_tools* sql = mSqlTools;
    FicheDocument* loading = mDocument.get();
    auto task = kvPoolRun("a case's load", [sql, idFiche, loading] {
        const FicheRecord record = sql ? sql->getFicheById(idFiche) : FicheRecord();
        qDebug() << "Result next :" << !record.isNull();
        return FicheLoad::loadRecord(*loading, record);
    });
    // The task writes through a plain pointer to the document, so this loop must see it end before
    // anything below reads a field.
    while (!task.isFinished()) {
        loadingIncFiche(1);
        QThread::msleep(10);
    }

    FicheDocument& doc = *mDocument;
    switch (task.result()) {
    case FicheLoad::Result::Loaded:
        break;
    case FicheLoad::Result::MissingRow:
    case FicheLoad::Result::CalibrationRefused:
        showLoadError(tr("Erreur lors du chargement de la fiche"));
        return false;
    case FicheLoad::Result::NoShadeGuide:
        showLoadError(tr("Ouverture de la fiche impossible.") + QLatin1Char('\n')
            + tr("Aucun fichier de teinte présent sur le programme. Veuillez vous reporter au manuel "
                 "d'utilisation."));
        return false;
    }

    buildTeintierMenu();
    doc.orderNotRequiredFlag = FicheLoad::orderNotRequired(doc.numBonCommande, mSociete ? mSociete->login : QString());
    contextBudgetUsed();

    // An absent user or company counts as id 0 in the repair decision.
    const uint userCloud = mUtilisateur ? mUtilisateur->idCloud : 0;
    const uint companyCloud = mSociete ? mSociete->idCloud : 0;
    const FicheLoad::CloudIdRepair repair
        = FicheLoad::cloudIdRepair(doc.avancement, doc.idCloudUser1, userCloud, doc.idCloudSociete, companyCloud);
    // The document and its row receive the same id, so they stay in step.
    if (repair.storeUser) {
        doc.idCloudUser1 = userCloud;
        mSqlTools->setFicheIdCloudUser1(doc.idFiche, userCloud);
    }
    if (repair.storeCompany) {
        doc.idCloudSociete = companyCloud;
        mSqlTools->setFicheIdCloudSociete(doc.idFiche, companyCloud);
    }

    mUserGuideName = mUtilisateur ? mUtilisateur->teintier : QString();
    setWindowTitle(tr("Fiche numéro ") + QString::number(doc.idFiche));
    raise();
    emit setUiActive();
    return true;
}
