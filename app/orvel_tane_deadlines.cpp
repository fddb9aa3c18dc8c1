// Order deadlines on the case list: at each page build, the rows in state 1
// or 2 get the clock icon and a banner warning when a deadline comes near,
// and change state by themselves through the cloud when it has passed (an
// untaken order goes back to the sender, a taken one is validated and
// shipped, a shipped one is archived at the practice). Those cloud changes
// are made together on the network pool once the page's rows are laid out,
// the window answering meanwhile. A received order past its acceptance
// deadline is decided on the spot. One box sums up the changes of the build.

#include "app/orvel_tane.h"

#include "app/caselist.h"
#include "cloud/cloudexchange.h"
#include "dispatch/ui/printer.h"
#include "core/roadpulse.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "order/orderdeadlines.h"
#include "order/receivedorder.h"
#include "store/cloudroad.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/fichebutton.h"
#include "widgets/messenger.h"
#include "widgets/qmessageboxx.h"

#include <QDebug>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <memory>
#include <utility>

namespace
{
const QString IconTempsLimite = QStringLiteral(":/Icon/icon/temps_limite.png");
} // namespace

void Orvel_Tane::applyDeadlineRules(const FicheListRow& row, FicheButton* button, QMap<int, int>& changes)
{
    using namespace OrderDeadlines;
    // The cloud changes found due here are recorded once made, at the end of the build.
    Q_UNUSED(changes)
    if (row.avancement != 1 && row.avancement != 2)
        return;
    Limits limits;
    limits.alerteAcceptation = alerteAcceptation;
    limits.delaiAcceptation = delaiAcceptation;
    limits.delaiRealisation = delaiRealisation;
    limits.alerteRealisation = alerteRealisation;
    limits.alerteValidation = alerteValidation;
    limits.delaiValidation = delaiValidation;

    const Side side = sideOf(row.idCloudSociete == mSociete->idCloud, row.send, row.idCloudUser2);
    const bool newer = CaseList::isNewerMajorVersion(row.version, mSqlTools->getVersion());
    // Both states count to the cloud's date: the computer's clock never
    // decides, and without a cloud date nothing fires.
    const int days = dayCount(row.dateModif, cloudDate);
    const Decision decision = decide(limits, row.avancement, side, days, newer, cloudDate.isValid());

    if (decision.clockIcon)
        button->setStatusIcon(QIcon(IconTempsLimite));
    if (decision.warning != Warning::None)
        mMessenger->addMessageWarning(
            warningText(decision.warning, row.idFiche, decision.daysLeft), messenger::FicheTimeMessages);

    switch (decision.action) {
    case Action::None:
    case Action::Warn:
        break;
    case Action::Decide:
        decideReceivedOrder(row, button);
        break;
    case Action::Reject:
    case Action::RejectUnderBar:
        rejectOrderAutomatically(row, true);
        break;
    case Action::Validate: {
        // A close that gave the archive up, or an archive not painted, leaves
        // the case as it is.
        bool abandoned = false;
        std::shared_ptr<ArchiveCopy> archive = ArchiveFicheTooOld(row.idFiche, 1, &abandoned);
        if (!archive)
            break;
        dueCloudChanges.append(
            { Validated, row.idFiche, row.idCloudFiche, QDateTime(today(), QTime(0, 0)), true, std::move(archive) });
        break;
    }
    case Action::Archive: {
        bool abandoned = false;
        std::shared_ptr<ArchiveCopy> archive = ArchiveFicheTooOld(row.idFiche, 2, &abandoned);
        if (!archive)
            break;
        dueCloudChanges.append({ Archived, row.idFiche, row.idCloudFiche, QDateTime(), true, std::move(archive) });
        break;
    }
    }
}

void Orvel_Tane::rejectOrderAutomatically(const FicheListRow& row, bool recorded)
{
    // Listed until the cloud took the change (makeDueCloudChanges).
    dueCloudChanges.append({ OrderDeadlines::Rejected, row.idFiche, row.idCloudFiche, QDateTime(), recorded });
}

void Orvel_Tane::makeDueCloudChanges(QMap<int, int>& changes)
{
    const QList<DueCloudChange> due = std::exchange(dueCloudChanges, {});
    if (due.isEmpty() || stopped)
        return;
    SQL_tools* tools = mSqlTools;
    const QString reason = OrderDeadlines::rejectionReason();
    // Filled as each change is made: a road cut by a time-out or its deadline
    // still tells which ones went through.
    struct Made {
        QMutex mutex;
        QList<int> done;
        // Rejections refused because the order was accepted on the cloud by
        // this user (an acceptance that landed late): marked accepted here.
        QList<int> acceptedHere;
        // Changes made on the cloud whose archive could not be written.
        QList<int> notArchived;
        // Changes the cloud refused because the case moved elsewhere first:
        // what it became, and whether the copy left this computer.
        QMap<int, CloudExchange::StepOutcome> movedElsewhere;
        // The cloud went silent under the changes: those left are not refused.
        bool silent = false;
    };
    auto made = std::make_shared<Made>();
    const uint user = mUtilisateur->idCloud;
    const uint company = mSociete->idCloud;
    CloudRoad::Options options;
    // Behind the list: the window stays as it is while the cloud is asked.
    options.showBar = false;
    const auto road = CloudRoad::run(
        tools, QStringLiteral("order-deadlines"),
        [tools, due, reason, made, user, company] {
            for (int i = 0; i < due.size(); ++i) {
                // A statement that timed out has left the cloud silent: the
                // changes left wait for the next build.
                if (SQL_tools::cloudState() == SQL_tools::CloudState::Silent) {
                    QMutexLocker lock(&made->mutex);
                    made->silent = true;
                    break;
                }
                // Each change is a step of its own: none begun once the road
                // was given up.
                if (!KvRoad::beginKeptStep())
                    break;
                const DueCloudChange& change = due.at(i);
                CloudExchange exchange(tools);
                CloudExchange::StepOutcome outcome;
                bool ok = false;
                switch (change.kind) {
                case OrderDeadlines::Rejected:
                    // Only a cloud row that went back to the sender lets the
                    // local copy go; otherwise the order comes back at the
                    // next build.
                    ok = exchange.rejectCloudFiche(change.idCloudFiche, 0, reason, &outcome);
                    if (ok) {
                        // Not under the close: the next build deletes it then.
                        const CloudExchange::LocalWrite place(tools);
                        if (!place.allowed() || !tools->deleteFiche(change.idFiche))
                            qWarning() << "Deadlines : local copy of rejected case" << change.idFiche << "not deleted";
                    } else if (outcome.kind == CloudExchange::StepOutcome::Kind::AcceptedBy && outcome.user == user
                        && exchange.takeLandedAcceptance(change.idCloudFiche, user, company)) {
                        QMutexLocker lock(&made->mutex);
                        made->acceptedHere.append(i);
                        outcome = CloudExchange::StepOutcome();
                    }
                    break;
                case OrderDeadlines::Validated:
                    // Its archive stands in the tree once the change is made,
                    // before the local copy goes; given up by the window, the
                    // change is not begun.
                    if (!change.archive->beginStep())
                        break;
                    ok = exchange.shipCloudFiche({ change.idCloudFiche, change.idFiche }, change.deliver,
                        change.archive->stepRecord(), &outcome);
                    if (!ok)
                        qDebug() << "  erreur de validation auto prothesiste";
                    break;
                default:
                    if (!change.archive->beginStep())
                        break;
                    ok = exchange.finishCloudFiche(
                        { change.idCloudFiche, change.idFiche }, change.archive->stepRecord(), &outcome);
                    break;
                }
                bool recordMissing = false;
                if (change.archive) {
                    // Made on the cloud, its archive not written: the case
                    // stays until a refresh writes it.
                    if (ok && !change.archive->isKept()) {
                        ok = false;
                        recordMissing = true;
                    }
                    change.archive->discard();
                }
                QMutexLocker lock(&made->mutex);
                if (recordMissing)
                    made->notArchived.append(i);
                else if (ok)
                    made->done.append(i);
                else if (outcome.toldAsItself())
                    made->movedElsewhere.insert(i, outcome);
                else if (SQL_tools::cloudState() == SQL_tools::CloudState::Silent)
                    made->silent = true;
            }
            return true;
        },
        options);
    // The archives of the changes not begun go; one under way says itself.
    for (const DueCloudChange& change : due)
        if (change.archive)
            change.archive->giveUp();
    if (road.outcome == CloudRoad::Outcome::Abandoned || stopped)
        return;
    QList<int> done;
    QList<int> acceptedHere;
    QList<int> notArchived;
    QMap<int, CloudExchange::StepOutcome> movedElsewhere;
    bool silent = false;
    {
        QMutexLocker lock(&made->mutex);
        done = made->done;
        acceptedHere = made->acceptedHere;
        notArchived = made->notArchived;
        movedElsewhere = made->movedElsewhere;
        silent = made->silent;
    }
    // Told as what the case became: a copy that left goes from the list,
    // with no archive; nothing was changed for the others.
    for (auto it = movedElsewhere.cbegin(); it != movedElsewhere.cend(); ++it) {
        if (it.value().copyLeft)
            FicheUIdelete(due.at(it.key()).idFiche);
        mMessenger->addMessageWarning(
            tr("Fiche %1 : %2").arg(due.at(it.key()).idFiche).arg(it.value().text()), messenger::FicheTimeMessages);
    }
    for (int i : notArchived)
        tellArchiveNotWritten(due.at(i).idFiche, messenger::FicheTimeMessages);
    // A case leaves the list once its change is made, never before: one the
    // cloud refused stays, and is told below.
    for (int i : done)
        FicheUIdelete(due.at(i).idFiche);
    bool archiveTreeChanged = false;
    for (const DueCloudChange& change : due)
        archiveTreeChanged = archiveTreeChanged || change.kind != OrderDeadlines::Rejected;
    for (int i : done) {
        if (due.at(i).recorded)
            changes.insert(int(due.at(i).idFiche), due.at(i).kind);
    }
    if (archiveTreeChanged)
        buildArchiveListe(QString());
    for (int i : acceptedHere)
        mMessenger->addMessageWarning(tr("La commande de la fiche %1 a été acceptée sur le cloud : elle n'est pas "
                                         "rejetée et reste dans la liste.")
                                          .arg(due.at(i).idFiche),
            messenger::FicheTimeMessages);
    if (done.size() + acceptedHere.size() + notArchived.size() + movedElsewhere.size() < due.size()) {
        qWarning() << "Deadlines :" << due.size() - done.size() << "automatic change(s) not made";
        const QString notDone = tr("les commandes dont le délai est dépassé n'ont pas toutes changé d'état");
        // A change cut may still land: the next build asks for it again, and
        // finds it made.
        // A road that ran to its end but stopped because the cloud went
        // silent meanwhile is told as the silence it met, like a road cut by it.
        const CloudRoad::Outcome outcome
            = silent && road.outcome == CloudRoad::Outcome::Done ? CloudRoad::Outcome::TimedOut : road.outcome;
        QString told = CloudRoad::failureText(outcome, notDone);
        // Reached, the cloud refused a change: told all the same, the cases listed.
        if (told.isEmpty()) {
            QStringList refused;
            for (int i = 0; i < due.size(); ++i)
                if (!done.contains(i) && !acceptedHere.contains(i) && !notArchived.contains(i)
                    && !movedElsewhere.contains(i))
                    refused << QString::number(due.at(i).idFiche);
            told = tr("Le cloud a refusé le changement d'état automatique des fiches %1 : elles restent dans la liste.")
                       .arg(refused.join(QStringLiteral(", ")));
        }
        // With the build's deadline notices: the next build says it again while it holds.
        mMessenger->addMessageWarning(told, messenger::FicheTimeMessages);
    }
}

void Orvel_Tane::decideReceivedOrder(const FicheListRow& row, FicheButton* button)
{
    QPointer<FicheButton> kept(button);
    fiche* editor = createFicheEditor();
    if (!editor->loadFiche(row.idFiche)) {
        // Undecided: asked again at the next build.
        delete editor;
        return;
    }

    qmessageboxx box;
    box.setWindowTitle(tr("Nouvelle commande"));
    box.setText(ReceivedOrder::boxText(receivedOrderDetails(editor), true, false));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    QAbstractButton* accept = box.button(QMessageBox::Ok);
    QAbstractButton* reject = box.button(QMessageBox::Cancel);
    accept->setText(tr("Accepter la commande"));
    reject->setText(tr("Rejeter la commande"));
    // Escape and the window's close button leave the order undecided: they go
    // to a button of their own that is never shown.
    QPushButton* later = box.addButton(tr("Plus tard"), QMessageBox::RejectRole);
    later->hide();
    box.setEscapeButton(later);

    // Given back on every way out, the close's included.
    const WindowOff off(this);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == accept) {
        SQL_tools* tools = mSqlTools;
        const QVector<uint> ids { row.idFiche, row.idCloudFiche, mUtilisateur->idCloud };
        // The local copy takes the user only while the window waits for it:
        // an acceptance told as not done is not made here.
        const auto waited = std::make_shared<std::atomic<bool>>(true);
        CloudExchange::StepOutcome outcome;
        const auto taken = CloudRoad::run(tools, QStringLiteral("order-acceptance"), [tools, ids, waited] {
            CloudExchange::StepOutcome outcome;
            const bool accepted = CloudExchange(tools).setFicheReceivingUser(
                ids, [waited] { return waited->load(); }, &outcome);
            return std::make_pair(accepted, outcome);
        });
        if (!taken.done())
            waited->store(false);
        if (taken.outcome == CloudRoad::Outcome::Abandoned || stopped) {
            delete editor;
            return;
        }
        outcome = taken.value.second;
        if (taken.ran && taken.value.first) {
            if (kept)
                kept->setStatusIcon(QIcon(CaseList::buttonLook(row, mSociete->idCloud, false, QString()).statusIcon));
        } else if (taken.uncertain()) {
            // Its update may land still: the next refresh marks it here.
            qmessageboxx told;
            told.setWindowTitle(tr("Nouvelle commande"));
            told.setText(CloudRoad::mayHaveLandedText(tr("la commande a peut-être été acceptée"), QString()));
            told.setStandardButtons(QMessageBox::Ok);
            told.exec();
        } else if (taken.ran && outcome.refused()) {
            // Taken or moved elsewhere first: told as what it became.
            qmessageboxx told;
            told.setWindowTitle(tr("Nouvelle commande"));
            told.setText(outcome.text());
            told.setStandardButtons(QMessageBox::Ok);
            told.exec();
            if (outcome.copyLeft && !stopped)
                FicheUIdelete(row.idFiche);
        } else {
            // Not reached, or silent before the acceptance began: told as such.
            QString told = taken.ran ? QString()
                                     : CloudRoad::failureText(taken.outcome,
                                         tr("la commande n'a pas été acceptée"),
                                         tr("Elle vous sera de nouveau proposée à la prochaine actualisation."));
            if (told.isEmpty())
                told = tr("La commande n'a pas pu être acceptée : un autre utilisateur l'a peut-être déjà prise, ou le "
                          "service Cloud est indisponible.");
            qmessageboxx refused;
            refused.setWindowTitle(tr("Erreur"));
            refused.setText(told);
            refused.setStandardButtons(QMessageBox::Ok);
            refused.exec();
        }
    } else if (clicked == reject) {
        rejectOrderAutomatically(row, false);
    }
    delete editor;
}

void Orvel_Tane::showAutomaticChanges(const QMap<int, int>& recorded)
{
    // The build's cloud changes first: the summary tells those that were made.
    QMap<int, int> changes = recorded;
    makeDueCloudChanges(changes);
    if (changes.isEmpty())
        return;
    qmessageboxx box;
    box.setWindowTitle(tr("Attention"));
    box.setText(OrderDeadlines::summaryText(changes));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
