// The automatic export of one received case: accepted by the logged-in user,
// its order document and case file zipped into the export folder, archived
// and shipped. An acceptance never outlives a failed export.

#include "app/orvel_tane.h"

#include "cloud/autoexport.h"
#include "cloud/cloudexchange.h"
#include "core/logtext.h"
#include "core/ownevents.h"
#include "core/threadpool.h"
#include "dispatch/ui/printer.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "store/cloudroad.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/loadingbar.h"
#include "widgets/messenger.h"
#include "widgets/openframes.h"
#include "widgets/qmessageboxx.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

bool Orvel_Tane::autoExportFiche(fiche* editor, uint idFiche, uint idCloudFiche, QString folder, bool withPatientName)
{
    const OpenFrames::Scope frame(OpenFrames::of(this));
    if (!editor)
        return false;
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qWarning().noquote() << "AutoExport : export folder not usable:" << logExcerpt(folder, MaxLoggedTextChars);
        return false;
    }
    const auto reached = [this](int value) {
        if (mLoading->isLoading())
            mLoading->loadingSet(value);
        KvEvents::runPending();
    };

    reached(0);
    SQL_tools* tools = mSqlTools;
    const uint user = mUtilisateur->idCloud;
    // The export's cloud calls run on the network pool while the window
    // answers, the export's bar kept; a call that did not get done is told.
    const auto onCloud = [this, tools, idFiche](auto work) {
        CloudRoad::Options options;
        options.showBar = false;
        const auto result = CloudRoad::run(tools, QStringLiteral("autoexport"), work, options);
        const QString told = CloudRoad::failureText(
            result.outcome, tr("la fiche %1 n'a pas été exportée automatiquement").arg(idFiche));
        if (!told.isEmpty())
            tellCloudSilence(told, messenger::CloudOfflineMessages);
        return result.done() && result.value;
    };
    // A step of the case on the cloud: whether it landed, and what the cloud
    // said of it when the road ran to its end (told when the case moved
    // elsewhere first).
    const auto onCloudStep = [this, tools, idFiche](auto work) {
        CloudRoad::Options options;
        options.showBar = false;
        const auto result = CloudRoad::run(tools, QStringLiteral("autoexport"), work, options);
        const QString told = CloudRoad::failureText(
            result.outcome, tr("la fiche %1 n'a pas été exportée automatiquement").arg(idFiche));
        if (!told.isEmpty())
            tellCloudSilence(told, messenger::CloudOfflineMessages);
        const CloudExchange::StepOutcome& outcome = result.value;
        if (result.ran && !result.uncertain() && !stopped
            && outcome.toldAsItself()) {
            mMessenger->addMessageWarning(
                tr("Fiche %1 : %2").arg(idFiche).arg(outcome.text()), messenger::TransferMessages);
            if (outcome.copyLeft)
                FicheUIdelete(idFiche);
        }
        return result.done() && outcome.landed();
    };
    // The local copy may have taken the user while the cloud refused. Not
    // once the program closes: nothing more is started then.
    const auto withdraw = [&] {
        if (!closeAskedAgain)
            onCloud(
                [tools, idCloudFiche, user] { return CloudExchange(tools).withdrawReceivingUser(idCloudFiche, user); });
    };
    // Accepted first, on the cloud and then here: the editor reads the
    // receiving user back with the case.
    if (!onCloudStep([tools, idCloudFiche, user] {
            CloudExchange::StepOutcome outcome;
            CloudExchange(tools).setFicheReceivingUser({ 0, idCloudFiche, user }, {}, &outcome);
            return outcome;
        })) {
        withdraw();
        qWarning() << "AutoExport : case" << idFiche << "not accepted";
        return false;
    }
    if (!editor->loadFiche(idFiche)) {
        withdraw();
        qWarning() << "AutoExport : case" << idFiche << "not loaded, acceptance withdrawn";
        return false;
    }

    kvRunAnswering([editor] { editor->processCapture(); });
    reached(15);
    editor->showFiche();
    reached(30);

    const FicheDocument& doc = editor->document();
    const QString zip = AutoExport::zipPath(folder, doc.nom_societe1, doc.prenom, doc.nom, editor->getNumBonCommande());
    QTemporaryDir temp;
    const QString orderPdf = temp.filePath(AutoExport::OrderEntry);
    const QString caseFile = temp.filePath(AutoExport::CaseFileEntry);
    // Painted on the pool while the window answers.
    bool abandoned = false;
    bool written = temp.isValid() && editor->writeDocumentAnswering(orderPdf, withPatientName, true, &abandoned);
    if (abandoned || stopped) {
        withdraw();
        return false;
    }
    reached(45);

    if (written) {
        const auto names = AutoExport::caseFileNames(doc.nom, doc.prenom, idCloudFiche, withPatientName);
        written = kvRunAnswering(
            [=] { return tools->exportPatientFile(caseFile, idFiche, idCloudFiche, names.first, names.second); });
        qDebug() << "Save fiche export :" << written;
    }
    reached(60);
    // The bundle, photos and all, is compressed on the pool.
    written = written && kvRunAnswering([=] { return AutoExport::writeZip(zip, { orderPdf, caseFile }); });
    reached(75);

    if (!written) {
        qWarning() << "Error while exporting autoFiche zip file";
        withdraw();
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(tr("Erreur lors de l'export automatique.") + QLatin1Char(' ')
            + tr("Causes possibles :\n\t- Utilisation de caractères spéciaux dans le nom de dossier\n\t- Problème de "
                 "droit en écriture\n\t- Espace disque insuffisant"));
        box.exec();
        return false;
    }
    qDebug() << "Zip file saved";
    // The archive stands in the tree once the case is shipped; without it
    // the case is not shipped (the ship deletes it here).
    const std::shared_ptr<ArchiveCopy> archive = paintArchive(idFiche, true, &abandoned);
    reached(90);
    bool shipped = false;
    if (archive && !abandoned && !stopped) {
        const QDateTime deliver = QDateTime::currentDateTime();
        shipped = onCloudStep([tools, idCloudFiche, idFiche, deliver, archive] {
            CloudExchange::StepOutcome outcome;
            outcome.step = CloudExchange::StepOutcome::Step::Ship;
            if (!archive->beginStep())
                return outcome;
            // The local copy goes once the archive stands in the tree.
            CloudExchange(tools).shipCloudFiche({ idCloudFiche, idFiche }, deliver, archive->stepRecord(), &outcome);
            archive->discard();
            return outcome;
        });
        archive->giveUp();
        if (archive->isKept() && !stopped)
            buildArchiveListe(QString());
        // Shipped, its archive not written: the case stays until a refresh writes it.
        else if (shipped && !stopped)
            tellArchiveNotWritten(idFiche, messenger::TransferMessages);
    } else if (!abandoned && !stopped) {
        qWarning() << "AutoExport : archive document of case" << idFiche << "not written, not shipped";
        tellArchiveNotWritten(idFiche, messenger::TransferMessages);
    }
    reached(100);
    if (!shipped) {
        // Not shipped: the case goes back to the company's unaccepted orders,
        // and its zip with it.
        qWarning() << "AutoExport : case" << idFiche << "not shipped, acceptance withdrawn";
        withdraw();
        QFile::remove(zip);
    }
    return shipped;
}
