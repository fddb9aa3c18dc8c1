// Order deadlines on the case list: at each page build, the rows in state 1
// or 2 get the clock icon and a banner warning when a deadline comes near,
// and change state by themselves through the cloud when it has passed (an
// untaken order goes back to the sender, a taken one is validated and
// shipped, a shipped one is archived at the practice). A received order past
// its acceptance deadline is decided on the spot. One box sums up the
// changes of the build.

#include "app/orvel_tane.h"

#include "app/caselist.h"
#include "cloud/cloudexchange.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "order/orderdeadlines.h"
#include "order/receivedorder.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/fichebutton.h"
#include "widgets/loadingbar.h"
#include "widgets/messenger.h"
#include "widgets/qmessageboxx.h"

#include <QDebug>
#include <QPointer>
#include <QPushButton>

namespace
{
const QString IconTempsLimite = QStringLiteral(":/Icon/icon/temps_limite.png");
} // namespace

void Orvel_Tane::applyDeadlineRules(const FicheListRow& row, FicheButton* button, QMap<int, int>& changes)
{
    using namespace OrderDeadlines;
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
        mMessenger->addMessageWarning(warningText(decision.warning, row.idFiche, decision.daysLeft), messenger::FicheTimeMessages);

    switch (decision.action) {
    case Action::None:
    case Action::Warn:
        break;
    case Action::Decide:
        decideReceivedOrder(row, button);
        break;
    case Action::Reject:
        rejectOrderAutomatically(row, &changes);
        break;
    case Action::RejectUnderBar:
        setUiInactive();
        mLoading->loadingStart();
        mLoading->loadingText(processingText(row.idFiche));
        rejectOrderAutomatically(row, &changes);
        if (mLoading->isLoading())
            mLoading->loadingStop();
        setUiActive();
        break;
    case Action::Validate: {
        ArchiveFicheTooOld(row.idFiche, 1);
        setUiInactive();
        const QDateTime deliver(today(), QTime(0, 0));
        if (CloudExchange(mSqlTools).shipCloudFiche({ row.idCloudFiche, row.idFiche }, deliver))
            changes.insert(int(row.idFiche), Validated);
        else
            qDebug() << "  erreur de validation auto prothesiste";
        FicheUIdelete(row.idFiche);
        setUiActive();
        buildArchiveListe(QString());
        break;
    }
    case Action::Archive:
        ArchiveFicheTooOld(row.idFiche, 2);
        if (CloudExchange(mSqlTools).finishCloudFiche({ row.idCloudFiche, row.idFiche }))
            changes.insert(int(row.idFiche), Archived);
        FicheUIdelete(row.idFiche);
        buildArchiveListe(QString());
        break;
    }
}

void Orvel_Tane::rejectOrderAutomatically(const FicheListRow& row, QMap<int, int>* changes)
{
    // Only a cloud row that went back to the sender lets the local copy go;
    // otherwise the order shows up again at the next build.
    if (CloudExchange(mSqlTools).rejectCloudFiche(row.idCloudFiche, 0, OrderDeadlines::rejectionReason())) {
        mSqlTools->deleteFiche(row.idFiche);
        if (changes)
            changes->insert(int(row.idFiche), OrderDeadlines::Rejected);
    }
    FicheUIdelete(row.idFiche);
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

    setUiInactive();
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == accept) {
        if (editor->setReceivingUser(row.idFiche, row.idCloudFiche, mUtilisateur->idCloud)) {
            if (kept)
                kept->setStatusIcon(QIcon(CaseList::buttonLook(row, mSociete->idCloud, false, QString()).statusIcon));
        } else {
            qmessageboxx refused;
            refused.setWindowTitle(tr("Erreur"));
            refused.setText(tr("La commande n'a pas pu être acceptée : un autre utilisateur l'a peut-être déjà "
                               "prise, ou le service Cloud est indisponible."));
            refused.setStandardButtons(QMessageBox::Ok);
            refused.exec();
        }
    } else if (clicked == reject) {
        rejectOrderAutomatically(row, nullptr);
    }
    delete editor;
    setUiActive();
}

void Orvel_Tane::showAutomaticChanges(const QMap<int, int>& changes)
{
    if (changes.isEmpty())
        return;
    qmessageboxx box;
    box.setWindowTitle(tr("Attention"));
    box.setText(OrderDeadlines::summaryText(changes));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
