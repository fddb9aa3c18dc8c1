#include "app/orvel_tane.h"

#include "app/whenhidden.h"
#include "cloud/autoexport.h"
#include "cloud/cloudexchange.h"
#include "cloud/cloudrefresh.h"
#include "cloud/ui/rejectiondialog.h"
#include "cloud/notificationstate.h"
#include "cloud/softwareupdate.h"
#include "cloud/watchdog.h"
#include "core/config.h"
#include "core/logtext.h"
#include "editor/ui/fiche.h"
#include "store/cloudroad.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "ui_orvel_tane.h"
#include "widgets/dialogseams.h"
#include "widgets/loadingbar.h"
#include "widgets/messenger.h"
#include "widgets/qmessageboxx.h"
#include "widgets/updatedialog.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace
{
// How often the cloud's state is looked at while a notice of its silence shows.
constexpr int SilenceWatchMs = 250;
} // namespace

// The background status poller: built with the shared records, run on its
// own thread for the whole process; its results come back queued.
void Orvel_Tane::startWatchDog()
{
    mWatchDog = new watchDog(mSqlTools, mUtilisateur, mSociete);
    mWatchDog->moveToThread(&watchDogThread);
    connect(&watchDogThread, &QThread::finished, mWatchDog, &QObject::deleteLater);
    connect(this, &Orvel_Tane::watchDogGo, mWatchDog, &watchDog::go);
    connect(mWatchDog, &watchDog::setIconFicheOnCloud, this, &Orvel_Tane::setIconFicheOnCloud, Qt::QueuedConnection);
    connect(mWatchDog, &watchDog::FicheUIsetIcon, this, &Orvel_Tane::FicheUIsetIcon);
    watchDogThread.start(QThread::InheritPriority);
    emit watchDogGo();
}

void Orvel_Tane::stopWatchDog()
{
    // The loop ends at its next turn, once a poll in progress has finished;
    // the thread's wait that follows covers it.
    if (mWatchDog)
        mWatchDog->stopRunning();
    mWatchDog = nullptr;
}

void Orvel_Tane::applySoftwareUpdate(const SoftwareUpdate& update)
{
    if (!update.available) {
        qDebug() << "No updates avalaibles for software";
        return;
    }
    QString site = KvConfig::get(KvConfig::Key::WebSiteUrl).toString();
    if (!site.endsWith(QLatin1Char('/')))
        site += QLatin1Char('/');
    const QString notice = tr("Une nouvelle version du logiciel KELVORANTE™ est disponible. Veuillez visiter notre "
                              "site internet %1 pour plus d'informations.")
                               .arg(site);
    mMessenger->addMessage(notice, messenger::MajMessages);

    auto* download = new QAction(tr("Télécharger la nouvelle version"), this);
    download->setObjectName(QStringLiteral("downloadNewVersion"));
    connect(download, &QAction::triggered, this, [] { DialogSeams::openUrl(HelpPages::productPage()); });
    if (QMenu* menu = ui->qtbHelp->menu())
        menu->addAction(download);
    ui->qtbHelp->setIcon(
        QIcon(QPixmap::fromImage(HelpBadges::withUpdateDot(QImage(QStringLiteral(":/Icon/icon/help.png"))))));

    const QString installed = KvConfig::getString(KvConfig::Key::Version);
    if (!update.isNewerThan(installed))
        return;
    mMessenger->addMessage(notice, messenger::MajMessages);
    if (!update.critical)
        return;

    qmessageboxx box;
    box.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/sauver.png")));
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(tr("Une nouvelle version du KELVORANTE™ est disponible."));
    box.setText(tr("Une nouvelle version du KELVORANTE™ (%1) est disponible. Il est fortement conseillé d'installer "
                   "la nouvelle version afin d'utiliser la solution de manière optimale.")
                    .arg(update.newestVersion));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Cancel)->setText(tr("Annuler"));
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Ok)
        return;
    const QString folder = DialogSeams::getExistingDirectory(
        this, tr("Sélectionner un dossier pour télécharger la mise à jour."), QDir::currentPath());
    if (folder.isEmpty() || !mSqlTools->getCloudStorage())
        return;
    // The installer is only downloaded: the person runs it from its folder.
    if (!updateDialog::downloadSoftware(*mSqlTools->getCloudStorage(), update.fileName, folder, this))
        return;
    if (HelpPages::isOpenable(update.helpUrl))
        DialogSeams::openUrl(update.helpUrl);
    else
        qWarning() << "Update : help page not opened, not a web address:" << logExcerpt(update.helpUrl.toString());
    DialogSeams::openUrl(QUrl::fromLocalFile(folder));
}

void Orvel_Tane::on_refreshFiches_clicked()
{
    if (mLoadingBar->isVisible() || !downloadingFiches.isEmpty())
        return;
    // The refresh's first cloud step asks the web test beside the check.
    refreshFiches(true, true);
}

void Orvel_Tane::refreshFiches(bool reached, bool webTest)
{
    if (refreshing || mLoadingBar->isVisible() || !downloadingFiches.isEmpty())
        return;
    putOffCount = 0;
    const bool cloudUser = mUtilisateur->idCloud != 0 && mSociete->idCloud != 0;
    CloudRefreshReport report;
    report.outcome = CloudRoad::Outcome::Offline;
    if (cloudUser && reached) {
        // Each cloud step runs on the pool while the window answers, the bar
        // saying what is waited for; the header's buttons wait meanwhile.
        refreshing = true;
        ui->headWidget->setEnabled(false);
        mLoading->loadingStart();
        mLoading->loadingText(tr("Connexion au cloud…"));
        // The refresh tells this window directly: no editor is made for it
        // (making one is work of the window's thread that the click would
        // wait for).
        CloudRefresh refresh(mSqlTools, mSociete->idCloud, mUtilisateur->idCloud, mUtilisateur->idUtilisateur);
        LoadingBar* bar = mLoading;
        connect(&refresh, &CloudRefresh::loadingStartPrincipal, bar, &LoadingBar::loadingStart, Qt::DirectConnection);
        connect(&refresh, &CloudRefresh::loadingIncPrincipal, bar, &LoadingBar::loadingInc, Qt::DirectConnection);
        connect(&refresh, &CloudRefresh::loadingTextPrincipal, bar, &LoadingBar::loadingText, Qt::DirectConnection);
        connect(&refresh, &CloudRefresh::loadingStopPrincipal, bar, &LoadingBar::loadingStop, Qt::DirectConnection);
        connect(&refresh, &CloudRefresh::setUiActive, this, &Orvel_Tane::setUiActive);
        connect(&refresh, &CloudRefresh::setUiInactive, this, &Orvel_Tane::setUiInactive);
        connect(&refresh, &CloudRefresh::reloadFiche, this, &Orvel_Tane::get_id_from_fichebutton);
        connect(&refresh, &CloudRefresh::disableFiche, this, &Orvel_Tane::disableFiche);
        connect(&refresh, &CloudRefresh::ficheCloseUpdate, this, &Orvel_Tane::ficheCloseUpdate);
        CloudRefreshUi::install(refresh);
        if (webTest)
            refresh.setCheck(SQL_tools::CloudCheck::WithWebTest);
        report = refresh.run(downloadingFiches);
        mLoading->loadingStop();
        refreshing = false;
        ui->headWidget->setEnabled(true);
    }
    // The program closes, or a refresh already runs: nothing more here.
    if (stopped || report.outcome == CloudRoad::Outcome::Abandoned || report.outcome == CloudRoad::Outcome::Busy)
        return;
    const bool withCloud = report.outcome == CloudRoad::Outcome::Done;
    // Said while it holds: a cloud user would otherwise take this computer's
    // cases for all of them. Withdrawn once a refresh has reached the cloud
    // to its end. A file of this computer that stopped the refresh is told
    // as itself, never as the cloud, and stays until a refresh gets past it.
    if (cloudUser) {
        const QString notice = !report.unreadable.isEmpty()
            ? tr("%1 Les fiches affichées sont celles de cet ordinateur.").arg(report.unreadable)
            : CloudRoad::failureText(report.outcome, tr("les fiches affichées sont celles de cet ordinateur"));
        if (notice != cloudOfflineNotice) {
            if (!cloudOfflineNotice.isEmpty())
                withdrawCloudSilence({ cloudOfflineNotice });
            cloudOfflineNotice = notice;
            if (!report.unreadable.isEmpty())
                mMessenger->addMessageWarning(notice, messenger::CloudOfflineMessages);
            else
                tellCloudSilence(notice, messenger::CloudOfflineMessages);
        }
    }
    // The cloud's date as the check that let the refresh in read it.
    cloudDate = withCloud ? mSqlTools->checkedCloudDate() : QDate();
    if (withCloud)
        tellCasesLeftOut(report.leftOut);
    if (report.heldBack > 0)
        mMessenger->addMessageWarning(
            tr("%1 fiche(s) n'a(ont) pas pu étre récupérée(s) sur le Cloud car votre version du logiciel est plus "
               "ancienne. Veuillez mettre à jour votre logiciel pour la(les) récupérer.")
                .arg(report.heldBack),
            messenger::MajMessages);

    const auto prefs = AutoExport::Preferences::fromText(mSqlTools->getLocalPreferences(mSociete->idCloud));
    // Accepting takes the cloud: offline (or with the cloud's date out of
    // reach) no received case is accepted.
    if (prefs.automatic() && withCloud && cloudDate.isValid()) {
        const QList<QPair<uint, uint>> toAccept
            = CloudExchange(mSqlTools).getUnassignedReceivedFiches(mSociete->idCloud);
        qDebug() << "Fiches to accept and export automatically :" << toAccept;
        if (!toAccept.isEmpty()) {
            mLoading->loadingStart();
            const auto announce = [this](int k, int n) {
                mLoading->loadingText(tr("Export automatique de la fiche") + QStringLiteral(" %1/%2").arg(k).arg(n));
                if (mLoading->isLoading())
                    mLoading->loadingSet(AutoExport::progressBefore(k, n));
            };
            const auto exportOne = [this, &prefs](uint idFiche, uint idCloudFiche) {
                // The program closes: the cases left wait for a later refresh.
                if (closeAskedAgain)
                    return false;
                // A plain editor: not registered, its signals left unconnected.
                std::unique_ptr<fiche> editor(new fiche(mSqlTools, mUtilisateur, mSociete, this, mPrinter));
                return autoExportFiche(editor.get(), idFiche, idCloudFiche, prefs.folder, prefs.withPatientName);
            };
            const AutoExport::RunResult run = AutoExport::exportAll(toAccept, announce, exportOne);
            mLoading->loadingStop();
            if (closeAskedAgain)
                return;
            qmessageboxx box;
            if (run.complete) {
                box.setWindowTitle(tr("Information"));
                box.setText(tr("Les fiches ont été exportées automatiquement dans le dossier %1").arg(prefs.folder));
            } else {
                box.setWindowTitle(tr("Erreur"));
                box.setText(tr("Erreur lors de l'export automatique des fiches"));
            }
            if (showRefreshResult)
                box.exec();
        }
    }

    showRefreshResult = true;
    build_fiche_list(QString());
    ui->searchCours->clear();
    ui->searchtermine->clear();
    setIconFicheOnCloud(0);
}

void Orvel_Tane::tellCloudSilence(const QString& text, int numType)
{
    if (!silenceNotices.note(text, SQL_tools::cloudState()))
        return;
    mMessenger->addMessageWarning(text, numType);
    if (!silenceWatch) {
        silenceWatch = new QTimer(this);
        silenceWatch->setInterval(SilenceWatchMs);
        connect(silenceWatch, &QTimer::timeout, this, &Orvel_Tane::followCloudSilence);
    }
    silenceWatch->start();
}

void Orvel_Tane::withdrawCloudSilence(const QStringList& texts)
{
    for (const QString& text : texts) {
        silenceNotices.remove(text);
        mMessenger->deleteMessage(text);
        if (text == cloudOfflineNotice)
            cloudOfflineNotice.clear();
    }
    if (silenceNotices.isEmpty() && silenceWatch)
        silenceWatch->stop();
}

void Orvel_Tane::followCloudSilence()
{
    withdrawCloudSilence(silenceNotices.follow(SQL_tools::cloudState()));
}

void Orvel_Tane::tellCasesLeftOut(uint count)
{
    if (!casesLeftOutNotice.isEmpty()) {
        mMessenger->deleteMessage(casesLeftOutNotice);
        casesLeftOutNotice.clear();
    }
    if (count == 0)
        return;
    casesLeftOutNotice = tr("%1 fiche(s) du cloud n'a(ont) pas pu être récupérée(s) : ses(leurs) images n'ont pas "
                            "été reçues. La prochaine actualisation essaiera de nouveau.")
                             .arg(count);
    mMessenger->addMessageWarning(casesLeftOutNotice, messenger::CloudOfflineMessages);
}

void Orvel_Tane::setIconFicheOnCloud(int nbFiches)
{
    QPixmap picture(QStringLiteral(":/Icon/icon/cloud-reload.png"));
    if (nbFiches > 0) {
        const auto prefs = AutoExport::Preferences::fromText(mSqlTools->getLocalPreferences(mSociete->idCloud));
        if (prefs.automatic()) {
            // The automatic case manager takes the changes itself, without the
            // closing box; a refresh already under way is left to finish.
            // While a modal window (a box, a dialog of an editor, a file
            // dialog) or a popup menu is open, the person is answering it: the
            // refresh would change the cases under it, so it waits until that
            // window closes.
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                modal = QApplication::activePopupWidget();
            if (modal) {
                const bool watching = putOffCount > 0;
                putOffCount = nbFiches;
                if (!watching)
                    whenHidden(modal, this, [this] { takePutOffCount(); });
            } else if (!mLoadingBar->isVisible() && downloadingFiches.isEmpty()) {
                showRefreshResult = false;
                on_refreshFiches_clicked();
            }
        } else if (!picture.isNull()) {
            picture = QPixmap::fromImage(HelpBadges::withCountDisc(picture.toImage(), nbFiches, 60, 32));
        }
    }
    ui->refreshFiches->setIcon(QIcon(picture));
}

void Orvel_Tane::takePutOffCount()
{
    if (stopped || putOffCount <= 0)
        return;
    // Another modal window may still be open: the count waits for it in turn.
    const int count = putOffCount;
    putOffCount = 0;
    setIconFicheOnCloud(count);
}
