// The box "Nouvelle commande" of a laboratory's first opening of an order
// that no user of the company has taken yet: accept it (it becomes the
// user's case, or is exported at once by the automatic case manager), look
// at it read-only first, leave it for later, or reject it with a reason that
// goes back to the sender.

#include "app/orvel_tane.h"
#include "ui_orvel_tane.h"

#include "app/caselist.h"
#include "app/editorpipeline.h"
#include "app/orderrejectdialog.h"
#include "cloud/cloudexchange.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "order/receivedorder.h"
#include "settings/preferencesrecord.h"
#include "store/cloudroad.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/loadingbar.h"
#include "widgets/qmessageboxx.h"

#include <QDebug>
#include <QPushButton>

#include <atomic>
#include <memory>
#include <utility>

namespace
{
bool needed(const QString& preferences, const char* key)
{
    return PreferencesRecord::valueOf(preferences, QString::fromLatin1(key)) == QLatin1String("needed");
}

void showBox(const QString& title, const QString& text)
{
    qmessageboxx box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// The box's cloud steps run as roads: each refuses a second start while it runs.
const QString PractitionerRoad = QStringLiteral("order-practitioner");
const QString AcceptRoad = QStringLiteral("order-accept");
const QString RejectRoad = QStringLiteral("order-reject");

CloudRoad::Options roadOptions(const QString& barText)
{
    CloudRoad::Options options;
    options.barText = barText;
    return options;
}

// Tells an answer that did not reach the cloud; nothing for a road refused
// or given up by the program's close.
// A road given up while its change was under way tells that it may have
// landed (the next refresh finds it), never that it was not done.
void tellNotDone(CloudRoad::Outcome outcome, bool mayHaveLanded, const QString& notDone, const QString& mayHaveHappened)
{
    if (outcome == CloudRoad::Outcome::Abandoned)
        return;
    const QString text = mayHaveLanded
        ? CloudRoad::mayHaveLandedText(mayHaveHappened, QString())
        : CloudRoad::failureText(outcome, notDone, Orvel_Tane::tr("Rouvrez la fiche pour réessayer."));
    if (!text.isEmpty())
        showBox(Orvel_Tane::tr("Nouvelle commande"), text);
}
} // namespace

ReceivedOrder::Details Orvel_Tane::receivedOrderDetails(fiche* editor, bool* abandoned, QString* notRead)
{
    const FicheDocument& doc = editor->document();
    ReceivedOrder::Details details;
    details.societe = doc.nom_societe1;
    details.dateDeliver = doc.dateDeliver;
    details.exigence = doc.exigence;
    details.typeCommande = doc.typeCommande;
    for (int fdi : doc.productionTeeth)
        details.teeth << displayedToothNumber(fdi);
    details.numBonCommande = editor->getNumBonCommande();
    // The sending practitioner's name is on the cloud; unread, the box goes
    // without it.
    SQL_tools* tools = mSqlTools;
    const uint sender = doc.idCloudUser1;
    const auto practitioner = CloudRoad::run(
        tools, PractitionerRoad, [tools, sender] { return tools->getCloudUtilisateurName(sender); },
        roadOptions(tr("Lecture de la commande…")));
    details.practitioner = practitioner.value;
    if (abandoned)
        *abandoned = practitioner.outcome == CloudRoad::Outcome::Abandoned;
    if (notRead)
        *notRead = CloudRoad::failureText(
            practitioner.outcome, tr("le nom du praticien n'a pas été lu"), tr("Rouvrez la fiche pour réessayer."));
    return details;
}

void Orvel_Tane::runOrderBox(fiche* editor, uint idFiche, const std::function<void()>& removeMarker)
{
    const QString preferences = mSqlTools->getLocalPreferences(mSociete->idCloud);
    const bool showDetails = needed(preferences, "prefCommandKV");
    const bool autoExport = needed(preferences, "prefFicheAuto");
    const bool withPatientName = needed(preferences, "prefFicheAutoName");
    const QString folder = PreferencesRecord::valueOf(preferences, QStringLiteral("prefAutoAcceptFolder"));

    const auto leave = [&] {
        FicheUIunselectAll();
        setUiActive();
        removeMarker();
        editor->hide();
        delete editor;
    };
    // No other case opens while the order is read and answered; the window
    // is given back on every way out, the close's included.
    const WindowOff off(this);
    bool abandoned = false;
    QString notRead;
    const ReceivedOrder::Details details = receivedOrderDetails(editor, &abandoned, &notRead);
    if (abandoned) {
        leave();
        return;
    }

    qmessageboxx box;
    box.setWindowTitle(tr("Nouvelle commande"));
    box.setText(ReceivedOrder::boxText(details, showDetails));
    box.setInformativeText(notRead);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Close | QMessageBox::Help);
    QAbstractButton* accept = box.button(QMessageBox::Ok);
    QAbstractButton* nothing = box.button(QMessageBox::Cancel);
    QAbstractButton* reject = box.button(QMessageBox::Close);
    QAbstractButton* view = box.button(QMessageBox::Help);
    accept->setText(tr("Accepter la commande"));
    nothing->setText(tr("Ne rien faire"));
    reject->setText(tr("Rejeter la commande"));
    view->setText(tr("Visualiser la commande"));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(nothing);

    // The view button no longer ends the box: it shows the case read-only
    // above it, as often as asked.
    bool viewed = false;
    QObject::disconnect(view, &QAbstractButton::clicked, nullptr, nullptr);
    connect(view, &QAbstractButton::clicked, this, [&] {
        viewed = true;
        FicheUIfocus(idFiche);
        lastOpenedFiche = idFiche;
        editor->setWindowModality(Qt::ApplicationModal);
        editor->setReadOnly(true);
        editor->loadingStartFiche(true);
        editor->show();
        if (!editor->ficheLoaded)
            runEditorPipeline(editor, true);
        editor->showFiche();
        editor->loadingStopFiche(true);
        editor->resizeImages();
        editor->markLoaded();
        // The editor's busy period gave the window back: it stays off while the box is open.
        setUiInactive();
    });

    QAbstractButton* clicked = nullptr;
    do {
        viewed = false;
        box.exec();
        clicked = box.clickedButton();
    } while (!clicked && viewed);

    // A shown window keeps the modality it was shown with: the viewed editor
    // is hidden while it changes, or it would still block the other windows.
    const auto makeNonModal = [editor] {
        if (editor->windowModality() == Qt::NonModal)
            return;
        const bool shown = editor->isVisible();
        editor->hide();
        editor->setWindowModality(Qt::NonModal);
        editor->setVisible(shown);
    };
    if (clicked == reject) {
        makeNonModal();
        rejectFromOrderBox(editor, idFiche);
        removeMarker();
        return;
    }
    if (clicked != accept) {
        leave();
        return;
    }

    makeNonModal();
    setUiInactive();
    const uint idCloudFiche = editor->document().idCloudFiche;
    if (autoExport) {
        mLoading->loadingStart();
        mLoading->loadingText(tr("Export automatique de la fiche %1").arg(idFiche));
        const bool exported = autoExportFiche(editor, idFiche, idCloudFiche, folder, withPatientName);
        delete editor;
        if (mLoading->isLoading())
            mLoading->loadingStop();
        if (exported)
            showBox(tr("Information"), tr("La fiche a bien été exportée dans le dossier %1.").arg(folder));
        else
            showBox(tr("Erreur"), tr("Erreur lors de l'export automatique de la fiche."));
        setUiActive();
        build_fiche_list(QString());
        removeMarker();
        return;
    }

    // The case is taken on the cloud first, then here, and here only while
    // the box waits for it: an acceptance told as not done leaves the local
    // copy unaccepted, and the order box comes back at the next opening.
    SQL_tools* tools = mSqlTools;
    const uint idCloudUser = mUtilisateur->idCloud;
    const auto waited = std::make_shared<std::atomic<bool>>(true);
    const auto taken = CloudRoad::run(
        tools, AcceptRoad,
        [tools, idFiche, idCloudFiche, idCloudUser, waited] {
            CloudExchange::StepOutcome outcome;
            const bool accepted = CloudExchange(tools).setFicheReceivingUser(
                { idFiche, idCloudFiche, idCloudUser }, [waited] { return waited->load(); }, &outcome);
            return std::make_pair(accepted, outcome);
        },
        roadOptions(tr("Acceptation de la commande…")));
    if (!taken.done())
        waited->store(false);
    // Ran to its end (a later statement may have timed out): its value says,
    // unless its update's outcome is not known.
    const bool accepted = taken.ran && taken.value.first;
    if (!accepted && (!taken.ran || taken.uncertain())) {
        tellNotDone(taken.outcome, taken.uncertain(), tr("la commande n'a pas été acceptée"),
            tr("la commande a peut-être été acceptée"));
        leave();
        return;
    }
    if (!accepted && taken.value.second.refused()) {
        // Taken or moved elsewhere first: told as what it became.
        showBox(tr("Nouvelle commande"), taken.value.second.text());
        if (taken.value.second.copyLeft)
            FicheUIdelete(idFiche);
        leave();
        return;
    }
    if (!accepted) {
        showBox(tr("Erreur"),
            tr("La commande n'a pas pu être acceptée : un autre utilisateur l'a peut-être déjà prise, ou le service "
               "Cloud est indisponible."));
        leave();
        return;
    }
    editor->document().idCloudUser2 = idCloudUser;
    openedFiches.insert(idFiche, editor);
    lastOpenedFiche = idFiche;
    editor->loadingStartFiche(true);
    ui->refreshFiches->setEnabled(false);
    if (!editor->ficheLoaded)
        runEditorPipeline(editor, true);
    editor->showFiche();
    editor->show();
    FicheUIsetAvancement(idFiche, 1);
    FicheUIsetIcon(idFiche, QIcon(CaseList::IconCloud3));
    FicheUIfocus(idFiche);
    ui->refreshFiches->setEnabled(true);
    setUiActive();
    editor->loadingStopFiche(true);
    editor->resizeImages();
    editor->setReadOnly(false);
    // A close asked since the end of the busy period is carried out now.
    editor->markLoaded();
    removeMarker();
}

void Orvel_Tane::rejectFromOrderBox(fiche* editor, uint idFiche)
{
    const WindowOff off(this);
    const auto leave = [&] {
        FicheUIunselectAll();
        setUiActive();
        delete editor;
    };
    OrderRejectDialog dialog;
    dialog.setModal(true);
    if (dialog.exec() != QDialog::Accepted) {
        leave();
        return;
    }
    const QString reason = ReceivedOrder::reasonToSend(dialog.reason());
    const uint idCloudFiche = mSqlTools->getFicheIdCloud(idFiche);
    if (idCloudFiche == 0) {
        leave();
        return;
    }
    SQL_tools* tools = mSqlTools;
    const auto rejected = CloudRoad::run(
        tools, RejectRoad,
        [tools, idCloudFiche, reason] {
            CloudExchange::StepOutcome outcome;
            const bool done = CloudExchange(tools).rejectCloudFiche(idCloudFiche, 0, reason, &outcome);
            return std::make_pair(done, outcome);
        },
        roadOptions(tr("Rejet de la commande…")));
    // Not sent back to the sender: the local case stays.
    const bool sentBack = rejected.ran && rejected.value.first;
    if (!sentBack && (!rejected.ran || rejected.uncertain())) {
        tellNotDone(rejected.outcome, rejected.uncertain(), tr("la commande n'a pas été rejetée"),
            tr("la commande a peut-être été rejetée"));
        leave();
        return;
    }
    if (!sentBack && rejected.value.second.refused()) {
        // Accepted, refused or moved elsewhere first: told as what it became.
        showBox(tr("Nouvelle commande"), rejected.value.second.text());
        if (rejected.value.second.copyLeft)
            FicheUIdelete(idFiche);
        leave();
        return;
    }
    if (!sentBack) {
        showBox(tr("Nouvelle commande"), tr("Service Cloud indisponible. Impossible de supprimer la fiche."));
        leave();
        return;
    }
    qDebug() << " Fiche : Suppression de la fiche d'iDCloud" << idCloudFiche;
    mSqlTools->deleteFiche(idFiche);
    FicheUIdelete(idFiche);
    setUiActive();
    delete editor;
}
