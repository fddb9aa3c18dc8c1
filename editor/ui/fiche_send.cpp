// The validation button of the case editor: one step along the case's life
// for the state it is in (send, ship, finish, archive).

#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "cloud/cloudexchange.h"
#include "core/constants.h"
#include "core/logtext.h"
#include "core/nomemory.h"
#include "core/threadpool.h"
#include "dispatch/sendrules.h"
#include "dispatch/smtp.h"
#include "dispatch/ui/printer.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/fichedocument.h"
#include "editor/fichesend.h"
#include "order/ui/adjointe.h"
#include "order/ui/conjointe.h"
#include "store/cloudroad.h"
#include "store/sendmarks.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"
#include "widgets/qcalendarnorva.h"
#include "widgets/qmessageboxx.h"
#include "widgets/savedfile.h"

#include <QDebug>
#include <QDir>
#include <QFutureWatcher>
#include <QPrinter>
#include <QPushButton>
#include <QSet>

namespace
{

int showBox(const QString& title, const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    bool cancelIsAnnuler = false)
{
    qmessageboxx box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(buttons);
    if (cancelIsAnnuler && box.button(QMessageBox::Cancel))
        box.button(QMessageBox::Cancel)->setText(fiche::tr("Annuler"));
    return box.exec();
}

QString connectionText()
{
    return fiche::tr("Connexion au service cloud impossible. Veuillez vérifier le bon fonctionnement de votre "
                     "connexion internet.");
}

QString retryText()
{
    return fiche::tr("Vous pourrez réessayer dans quelques instants.");
}

// What a cloud step that did not get done tells. The advice to check the
// internet connection when the road's web test failed (this computer's link
// is down); otherwise the cloud itself did not answer.
QString cloudFailureText(CloudRoad::Outcome outcome, bool webAnswered, const QString& notDone)
{
    if (outcome == CloudRoad::Outcome::Offline && !webAnswered)
        return connectionText();
    return CloudRoad::failureText(outcome, notDone, retryText());
}

// A send given up once its case's publishing began: it may have landed.
QString mayHaveLandedText()
{
    return fiche::tr("L'envoi a peut-être atteint le laboratoire ; il sera vérifié à la prochaine actualisation.");
}

// The cases whose validation runs now: a second click on Valider, or a call
// from the events of the first one's waits, starts no second run.
QSet<uint>& validationsRunning()
{
    static QSet<uint> ids;
    return ids;
}

class ValidationRun
{
public:
    explicit ValidationRun(uint idFiche)
        : m_id(idFiche)
        , m_first(!validationsRunning().contains(idFiche))
    {
        if (m_first)
            validationsRunning().insert(m_id);
    }
    ~ValidationRun()
    {
        if (m_first)
            validationsRunning().remove(m_id);
    }
    ValidationRun(const ValidationRun&) = delete;
    ValidationRun& operator=(const ValidationRun&) = delete;
    bool first() const { return m_first; }

private:
    uint m_id;
    bool m_first;
};

// The cloud check alone, before a step that first writes here (the
// archive), the editor busy meanwhile; a box when the cloud did not answer.
// False also when the program closes meanwhile (nothing shown then).
bool cloudReachable(fiche* editor, SQL_tools* tools, const QString& road, const QString& notDone)
{
    emit editor->setUiInactive();
    editor->setEnabled(false);
    CloudRoad::Options options;
    options.check = SQL_tools::CloudCheck::WithWebTest;
    const auto reached = CloudRoad::run(tools, road, [] { return true; }, options);
    emit editor->setUiActive();
    editor->setEnabled(true);
    if (reached.outcome == CloudRoad::Outcome::Offline || reached.outcome == CloudRoad::Outcome::TimedOut)
        showBox(fiche::tr("Erreur de connexion"), cloudFailureText(reached.outcome, reached.webAnswered, notDone));
    return reached.done();
}

// The delivery date written into the case's local row on the pool of the
// waits, the window answering meanwhile: a local statement has no time-out,
// and a local server that holds the table (a long statement, a backup) would
// hold the window with it. False when the program's close gave the wait up;
// the write is then left to end on its own.
bool writeDeliveryDateAnswering(SQL_tools* tools, uint idFiche, const QDate& date)
{
    constexpr int SliceMs = 60 * 1000;
    constexpr int TickMs = 100;
    qDebug() << "Fiche : delivery date of case" << idFiche << "written to its local row";
    const QFuture<bool> write = kvPoolRun("a case's delivery date", kvNetworkPool(),
        [tools, idFiche, date] { return tools->setFicheDateDeliver(idFiche, date); });
    bool givenUp = false;
    while (!givenUp && !kvWaitAnswering(nullptr, write, SliceMs, TickMs, nullptr, &givenUp)) {
        qDebug() << "Fiche : the local row of case" << idFiche << "still waits for its delivery date";
    }
    if (givenUp) {
        qDebug() << "Fiche : the close gave up the wait for the delivery date of case" << idFiche;
        return false;
    }
    // The step goes on without it: the cloud and the archive take the date
    // from the step itself.
    if (!write.result())
        qWarning() << "Fiche : delivery date of case" << idFiche << "not written to its local row";
    return true;
}

// A road's name for one case.
QString roadOf(const char* step, uint idFiche)
{
    return QStringLiteral("fiche-%1-%2").arg(QLatin1String(step)).arg(idFiche);
}

// What the laboratory's reads before the send dialog gave.
struct LabReading {
    QString preferences;
    bool contactRefreshed = false;
};

// What the send's cloud work did.
struct CloudSendDone {
    enum class Step { ReceiverUnread, ReceiverOlder, SendRan };
    Step step = Step::ReceiverUnread;
    float receiver = 0;
    CloudExchange::SendResult send;
};

} // namespace

void fiche::butValid()
{
    const OpenFrames::Scope frame(mFrames);
    switch (mDocument->avancement) {
    case 0:
        validatePreparedFiche();
        return;
    case 1:
        shipFiche();
        return;
    case 2:
        finishFiche();
        return;
    case 4:
        archiveValidatedFiche();
        return;
    default:
        closeFiche();
        return;
    }
}

void fiche::validatePreparedFiche()
{
    FicheDocument& doc = *mDocument;
    const ValidationRun run(doc.idFiche);
    if (!run.first()) {
        qDebug() << "Validation of case" << doc.idFiche << "already running, second start refused";
        return;
    }
    if (!FicheSend::shadeTakeValid(doc)) {
        showBox(tr("Erreur"), tr("Prise de teinte non valide. Impossible d'envoyer la commande."));
        return;
    }
    if (ui->butCollaborateur->text().isEmpty()) {
        showBox(tr("Fiche incomplète"), tr("Le champ \"Laboratoire\" est obligatoire pour poursuivre."));
        return;
    }
    // A case not yet sent carries no sender; the current company stands for it.
    const uint sender = doc.idCloudSociete != 0 ? doc.idCloudSociete : (mSociete ? mSociete->idCloud : 0);
    bool sendUnderWay = false;
    if (!settleEarlierSend(sender, &sendUnderWay))
        return;
    SendRules::LabPreferences prefs;
    if (doc.idCloudSociete2 != 0) {
        // The laboratory's preferences and contact are read on the network
        // pool, the window answering and the editor closed to input meanwhile.
        SQL_tools* tools = mSqlTools;
        const uint lab = doc.idCloudSociete2;
        const uint user = mUtilisateur ? mUtilisateur->idUtilisateur : 0;
        CloudRoad::Options options;
        options.barText = tr("Lecture des préférences du laboratoire…");
        setEnabled(false);
        const auto read = CloudRoad::run(
            tools, roadOf("preferences", doc.idFiche),
            [tools, lab, user] {
                LabReading reading;
                reading.preferences = tools->getCloudPreferences(lab);
                if (reading.preferences != QLatin1String("error") && user != 0)
                    reading.contactRefreshed = tools->refreshCloudContact(user, lab);
                return reading;
            },
            options);
        setEnabled(true);
        if (read.outcome == CloudRoad::Outcome::Abandoned || read.outcome == CloudRoad::Outcome::Busy)
            return;
        if (!read.done() || read.value.preferences == QLatin1String("error")) {
            showBox(tr("Erreur"),
                cloudFailureText(read.done() ? CloudRoad::Outcome::Offline : read.outcome, true,
                    tr("les préférences du laboratoire n'ont pas pu être lues, la fiche n'a pas été envoyée")));
            return;
        }
        qDebug() << "contact update" << (read.value.contactRefreshed ? "true" : "false");
        prefs = SendRules::applyLabPreferences(read.value.preferences, doc.age, doc.sexe, FicheSend::photosEmpty(doc));
    }
    bool formFilled = true;
    if (doc.orderKind == 0)
        formFilled = mConjointe && mConjointe->requiredFieldsFilled();
    else if (doc.orderKind == 1)
        formFilled = mAdjointe && mAdjointe->requiredFieldsFilled();
    FicheSend::addRequiredMissing(doc, ui->butPatient->text(), prefs.orderRequired, formFilled, &prefs.requiredMissing);
    if (!prefs.requiredMissing.isEmpty()) {
        showBox(tr("Attention"), FicheSend::requiredText(prefs.requiredMissing));
        return;
    }
    if (!prefs.recommendedMissing.isEmpty()) {
        qmessageboxx box;
        box.setWindowTitle(tr("Attention"));
        box.setText(FicheSend::recommendedText(prefs.recommendedMissing));
        box.addButton(tr("Non"), QMessageBox::RejectRole);
        QAbstractButton* yes = box.addButton(tr("Oui"), QMessageBox::AcceptRole);
        box.exec();
        if (box.clickedButton() != yes)
            return;
    }

    if (!doc.dateDeliver.isValid())
        changeDateDeliver(QDate::currentDate().addDays(1));

    QString labMail;
    if (mSqlTools) {
        const SqlRows rows = doc.idCloudSociete2 == 0 ? mSqlTools->getContactById(doc.idCloudUser2)
                                                      : mSqlTools->findContactByIdCloud(doc.idCloudSociete2);
        if (!rows.isEmpty())
            labMail = rows.first().value(QStringLiteral("email")).toString();
    }
    SendFicheDialog dialog;
    dialog.setDeliverDate(doc.dateDeliver.date());
    dialog.setModes(SendRules::sendModes(sender, doc.idCloudSociete2, labMail,
        mUtilisateur ? mUtilisateur->mail : QString(), mUtilisateur ? mUtilisateur->mailMdp : QString(),
        sendUnderWay));
    dialog.setOrderRequired(prefs.orderRequired);
    connect(dialog.calendar(), &QCalendarWidget::clicked, this, &fiche::changeDateDeliver);
    if (dialog.exec() != QDialog::Accepted)
        return;

    switch (dialog.mode()) {
    case SendFicheDialog::Mode::Cloud:
        sendByCloud(dialog, prefs);
        return;
    case SendFicheDialog::Mode::Pdf:
        validateAsPdf(dialog, prefs.orderRequired);
        return;
    case SendFicheDialog::Mode::Mail:
        sendByMail(dialog, labMail);
        return;
    case SendFicheDialog::Mode::None:
        return;
    }
}

bool fiche::settleEarlierSend(uint sender, bool* underWay)
{
    FicheDocument& doc = *mDocument;
    *underWay = sender != 0 && SendMarks::contains(sender, doc.idFiche);
    if (!*underWay)
        return true;
    // An earlier cloud send of this case may have reached its laboratory:
    // the cloud says whether it did before the case leaves another way.
    SQL_tools* tools = mSqlTools;
    const uint idFiche = doc.idFiche;
    CloudRoad::Options options;
    options.barText = tr("Vérification de l'envoi précédent…");
    setEnabled(false);
    const auto settled = CloudRoad::run(
        tools, roadOf("settle", idFiche),
        [tools, sender, idFiche] {
            CloudExchange exchange(tools);
            return exchange.settleSendsUnderWay(sender, idFiche).contains(idFiche);
        },
        options);
    setEnabled(true);
    if (settled.outcome == CloudRoad::Outcome::Abandoned || settled.outcome == CloudRoad::Outcome::Busy)
        return false;
    if (settled.done() && settled.value) {
        showBox(tr("Information"), tr("Cette fiche a déjà été envoyée."));
        emit FicheUIunselectAll();
        closeFiche();
        return false;
    }
    // Not known yet (the cloud silent): the mail and the PDF stay closed.
    *underWay = SendMarks::contains(sender, idFiche);
    return true;
}

void fiche::restoreAfterRefusal(bool unselect)
{
    emit setUiActive();
    setEnabled(true);
    setVisible(true);
    if (unselect)
        emit FicheUIunselectAll();
}

void fiche::sendByCloud(const SendFicheDialog& dialog, const SendRules::LabPreferences& prefs)
{
    FicheDocument& doc = *mDocument;
    setVisible(false);
    emit setUiInactive();
    setEnabled(false);

    if (!mUtilisateur || mUtilisateur->idCloud == 0) {
        showBox(tr("Attention"),
            tr("Envoi par le Cloud impossible. Veuillez relancer l'application et vous connecter avec vos "
               "identifiants. "));
        restoreAfterRefusal(false);
        return;
    }
    // A case not yet sent takes the current company and user as its sender;
    // its row is written once the receiver's version allows the send.
    const bool newSender = doc.idCloudSociete == 0 || doc.idCloudUser1 == 0;
    if (newSender) {
        doc.idCloudSociete = mSociete ? mSociete->idCloud : 0;
        doc.idCloudUser1 = mUtilisateur->idCloud;
    }
    doc.shadeComment = dialog.comment();
    changeDateDeliver(dialog.selectedDate());

    FicheSend::Choices choices;
    choices.sendName = dialog.sendName();
    choices.sendPhotos = dialog.sendPhotos();
    choices.mailAlertRequested = prefs.mailAlertRequested;
    choices.orderRequired = prefs.orderRequired;
    choices.numBonCommande = dialog.numBonCommande();
    choices.comment = dialog.comment();
    choices.praticienName
        = mUtilisateur->telephone + QLatin1Char(' ') + mUtilisateur->nom + QLatin1Char(' ') + mUtilisateur->prenom;
    // The pictures are compressed on the road, off the window's thread.
    const CloudSendParams packed = FicheSend::pack(doc, choices, FicheSend::Pictures::Raw);
    const bool withPhotos = choices.sendPhotos;

    // The check (with the web test), the receiver's version, the settling of
    // an earlier send of the case that may have landed, and the send itself
    // on the network pool; the window answers and the bar shows the
    // pictures sent. The road waits on the cloud's silence only: a slow
    // link that keeps moving is never cut.
    SQL_tools* tools = mSqlTools;
    const uint idFiche = doc.idFiche;
    const uint lab = doc.idCloudSociete2;
    const float version = doc.version;
    const uint senderUser = doc.idCloudUser1;
    const uint senderCompany = doc.idCloudSociete;
    CloudRoad::Options options;
    options.barText = tr("Envoi de la fiche au laboratoire…");
    options.check = SQL_tools::CloudCheck::WithWebTest;
    const auto sent = CloudRoad::run(
        tools, roadOf("send", idFiche),
        [=] {
            CloudSendDone done;
            if (!FicheSend::receiverVersion(tools->getCloudSociete(lab), &done.receiver))
                return done;
            qDebug() << "*** verif des versions   " << version << done.receiver;
            if (!SendRules::versionAllowed(version, done.receiver)) {
                done.step = CloudSendDone::Step::ReceiverOlder;
                return done;
            }
            if (newSender)
                tools->setFicheSender(idFiche, senderUser, senderCompany);
            done.step = CloudSendDone::Step::SendRan;
            CloudExchange exchange(tools);
            exchange.settleSendsUnderWay(senderCompany, idFiche);
            CloudSendParams params = packed;
            FicheSend::compressPictures(&params, withPhotos);
            done.send = exchange.sendCase(params, CloudExchange::NotificationMail::Apart);
            // The case's button shows the state its row has, even when this
            // wait was given up before the send ended.
            if (done.send.status != CloudExchange::SendResult::Status::InFlight)
                emit tools->ficheloadingStop(idFiche, lab, done.send.state);
            return done;
        },
        options);

    if (sent.outcome == CloudRoad::Outcome::Abandoned) {
        // The program closes: nothing more is done nor shown.
        emit setUiActive();
        return;
    }
    using Status = CloudExchange::SendResult::Status;
    // The work's result is there when it ran to its end (a statement's
    // time-out included).
    const bool ran = sent.done() || (sent.outcome == CloudRoad::Outcome::TimedOut && !sent.mayHaveLanded
                                        && sent.value.step == CloudSendDone::Step::SendRan);
    const bool reachedTheLaboratory = ran && sent.value.step == CloudSendDone::Step::SendRan
        && sent.value.send.status == Status::Sent;
    const bool mayHaveLanded = sent.mayHaveLanded
        || (ran && sent.value.step == CloudSendDone::Step::SendRan && sent.value.send.status == Status::Uncertain);
    if (reachedTheLaboratory || mayHaveLanded) {
        // Once its publishing began the case is left to land or to be
        // settled; it leaves no other way meanwhile.
        if (mayHaveLanded)
            showBox(tr("Information"), mayHaveLandedText());
        setEnabled(true);
        emit FicheUIunselectAll();
        emit setUiActive();
        closeFiche();
        return;
    }
    if (!ran || (!sent.done() && sent.value.send.status == Status::Failed)) {
        if (sent.outcome != CloudRoad::Outcome::Busy)
            showBox(tr("Erreur de connexion"),
                cloudFailureText(sent.outcome, sent.webAnswered, tr("la fiche n'a pas été envoyée au laboratoire")));
        restoreAfterRefusal(true);
        return;
    }
    switch (sent.value.step) {
    case CloudSendDone::Step::ReceiverUnread:
        // An empty company row: the receiver could not be read.
        showBox(tr("Erreur de connexion"),
            cloudFailureText(CloudRoad::Outcome::Offline, true, tr("la fiche n'a pas été envoyée au laboratoire")));
        break;
    case CloudSendDone::Step::ReceiverOlder:
        showBox(tr("Envoi Cloud impossible"), SendRules::versionRefusalText(version, sent.value.receiver));
        break;
    case CloudSendDone::Step::SendRan:
        if (sent.value.send.status == Status::AlreadySent) {
            showBox(tr("Information"), tr("Cette fiche a déjà été envoyée."));
            setEnabled(true);
            emit FicheUIunselectAll();
            emit setUiActive();
            closeFiche();
            return;
        }
        showBox(tr("Erreur"),
            sent.value.send.status == Status::InFlight
                ? tr("Un envoi de cette fiche est encore en cours. Veuillez patienter avant de réessayer.")
                : tr("La fiche n'a pas pu être envoyée au laboratoire. Veuillez réessayer."));
        break;
    }
    restoreAfterRefusal(true);
}

void fiche::validateAsPdf(const SendFicheDialog& dialog, bool orderRequired)
{
    FicheDocument& doc = *mDocument;
    const QString text = dialog.mailEnabled()
        ? tr("Vous êtes sur le point de valider la commande sans passer par le service de messagerie Email.")
        : tr("Vous êtes sur le point de valider la commande.");
    if (showBox(tr("Information :"), text, QMessageBox::Ok | QMessageBox::Cancel, true) != QMessageBox::Ok)
        return;
    doc.numBonCommande = dialog.numBonCommande();
    doc.orderNotRequiredFlag = !orderRequired;

    QDir().mkpath(ImportExportDir());
    const QString path = SendRules::validationPdfPath(ImportExportDir(), doc.nom, doc.prenom, QDate::currentDate());
    // Painted on the pool while the window answers.
    bool abandoned = false;
    const bool printed = writeDocumentAnswering(path, true, dialog.detailed(), &abandoned);
    if (abandoned)
        return;
    if (!printed || !QFileInfo::exists(path)) {
        showBox(tr("Erreur"), tr("Impossible d'écrire le fichier PDF de la commande."));
        return;
    }
    openSavedFile(path);
    if (!doc.numBonCommande.isEmpty() && mSqlTools)
        mSqlTools->setFicheNumBonCommande(doc.idFiche, doc.numBonCommande);
    if (mSqlTools) {
        // The case is shown validated once its row says so.
        const bool updated = mSqlTools->update_fiche_to_avancement_4({ doc.idCloudFiche, doc.idFiche });
        if (!updated) {
            showBox(tr("Erreur"), tr("La fiche n'a pas pu être enregistrée comme validée."));
            return;
        }
    }
    doc.avancement = 4;
    emit FicheUIsetAvancement(doc.idFiche, 4);
    emit FicheUIsetAvancementShunt(doc.idFiche, 4);
    emit FicheUIunselectAll();
    closeFiche();
}

void fiche::sendByMail(const SendFicheDialog& dialog, const QString& labMail)
{
    FicheDocument& doc = *mDocument;
    qDebug().noquote() << "Send oder Email to: " << logExcerpt(labMail);
    QByteArray pdf;
    mMailDocumentAbandoned = false;
    emit askPrintForMail(&pdf, this, dialog.sendName(), dialog.sendPhotos());
    // The program closes: nothing is sent, nothing told.
    if (mMailDocumentAbandoned)
        return;
    if (pdf.isEmpty()) {
        showBox(tr("Erreur"), tr("Le bon de commande n'a pas pu être préparé. Aucun email n'a été envoyé."));
        return;
    }
    auto* smtp
        = new Smtp(mUtilisateur->mail, mUtilisateur->mailMdp, mUtilisateur->mailServer, mUtilisateur->mailType, 30000);
    smtp->setAttachments(doc.contexte1, doc.contexte2, doc.contexte3, doc.contexte4, pdf);
    const QString subject = tr("Commande KELVORANTE") + QStringLiteral(" - ") + (mSociete ? mSociete->nom : QString())
        + QStringLiteral(" - ") + mUtilisateur->nom + QLatin1Char(' ') + mUtilisateur->prenom + QStringLiteral(" - ")
        + QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
    smtp->setMessage(subject, dialog.comment());
    smtp->setFicheIds(doc.idFiche, doc.idCloudSociete2, doc.idCloudFiche);
    if (mSqlTools) {
        connect(smtp, &Smtp::ficheloadingStart, mSqlTools, &SQL_tools::ficheloadingStart);
        connect(smtp, &Smtp::ficheloadingStop, mSqlTools, &SQL_tools::ficheloadingStop);
        connect(smtp, &Smtp::update_fiche_to_avancement_4, mSqlTools, &SQL_tools::update_fiche_to_avancement_4);
    }
    // The client reports the sent state long after this editor has closed:
    // whoever shows the case list connects to the client itself.
    emit orderMailStarting(smtp);
    auto* watcher = new QFutureWatcher<void>(smtp);
    connect(watcher, &QFutureWatcher<void>::finished, smtp, &QObject::deleteLater);
    const bool withPhotos = dialog.sendPhotos();
    watcher->setFuture(kvPoolRun("the order mail's send", [smtp, labMail, withPhotos] { smtp->sendOrderMail(labMail, withPhotos); }));
    emit FicheUIunselectAll();
    closeFiche();
}

void fiche::shipFiche()
{
    FicheDocument& doc = *mDocument;
    ShipDateDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString notShipped = tr("la fiche n'a pas été expédiée");
    if (!cloudReachable(this, mSqlTools, roadOf("ship", doc.idFiche), notShipped))
        return;
    // Between the cloud's check and the painting the window's thread runs
    // nothing that can wait on a server; each step leaves its line.
    qDebug() << "Fiche : ship of case" << doc.idFiche << ": the cloud answers, the editor goes busy";
    const QVector<uint> ids { doc.idCloudFiche, doc.idFiche };
    loadingStartFiche(true);
    loadingIncFiche(1);
    const QDateTime shipDate = dialog.shipDate();
    // The archive is painted from the case as shown, with its new date; the
    // local row takes that date only once the ship landed, and the case
    // shows its own again when it did not.
    const QDateTime shownDate = doc.dateDeliver;
    doc.dateDeliver = shipDate;
    // The archive is painted first, the ship deleting the local row; it
    // stands in the tree only once the ship is done.
    qDebug() << "Fiche : ship of case" << doc.idFiche << ": its archive is set up and painted";
    bool abandoned = false;
    const std::shared_ptr<ArchiveCopy> archive = paintHeldArchiveAnswering(&abandoned);
    if (abandoned) {
        doc.dateDeliver = shownDate;
        loadingStopFiche(false);
        return;
    }
    if (!archive) {
        doc.dateDeliver = shownDate;
        loadingStopFiche(false);
        showBox(tr("Erreur"), tr("L'archive de la fiche n'a pas pu être écrite. La fiche est conservée."));
        return;
    }

    SQL_tools* tools = mSqlTools;
    CloudRoad::Options options;
    options.barText = tr("Expédition de la fiche…");
    const auto shipped = CloudRoad::run(
        tools, roadOf("ship", doc.idFiche),
        [tools, ids, shipDate, archive] {
            CloudExchange::StepOutcome outcome;
            outcome.step = CloudExchange::StepOutcome::Step::Ship;
            // Not begun once the window gave its archive up.
            if (!archive->beginStep())
                return outcome;
            // Its archive stands in the tree before the local copy goes; one
            // the ship did not keep goes.
            CloudExchange(tools).shipCloudFiche(ids, shipDate, archive->stepRecord(), &outcome);
            archive->discard();
            return outcome;
        },
        options);
    // A ship still under way keeps or removes the archive as it ends.
    archive->giveUp();
    loadingStopFiche(false);
    if (archive->isKept())
        emit buildArchiveListe(QString());
    if (shipped.outcome == CloudRoad::Outcome::Abandoned)
        return;
    const CloudExchange::StepOutcome& outcome = shipped.value;
    if (!shipped.ran || !outcome.landed())
        doc.dateDeliver = shownDate;
    // The cloud answered that the case is no longer where this copy saw it,
    // or the step's record could not be kept: told as itself.
    if (shipped.ran && !shipped.uncertain()
        && outcome.toldAsItself()) {
        showBox(outcome.refused() ? tr("Information") : tr("Erreur"), outcome.text());
        if (outcome.copyLeft) {
            emit FicheUIdelete(doc.idFiche);
            closeFiche();
        }
        return;
    }
    // Ran to its end, a later statement timed out or not: its value says.
    if (!shipped.ran || !outcome.landed()) {
        showBox(tr("Erreur"),
            shipped.uncertain() ? CloudRoad::mayHaveLandedText(tr("la fiche a peut-être été expédiée"), QString())
                : shipped.ran   ? tr("La fiche n'a pas pu être expédiée. Veuillez réessayer.")
                                : cloudFailureText(shipped.outcome, true, notShipped));
        return;
    }
    // Shipped, its archive not written: the case stays here, with its
    // delivery date, until a refresh writes its archive.
    if (!archive->isKept()) {
        writeDeliveryDateAnswering(mSqlTools, doc.idFiche, shipDate.date());
        showBox(tr("Erreur"), tr("L'archive de la fiche n'a pas pu être écrite. La fiche est conservée."));
        return;
    }
    emit FicheUIdelete(doc.idFiche);
    closeFiche();
}

void fiche::finishFiche()
{
    FicheDocument& doc = *mDocument;
    if (!confirmArchiving())
        return;
    const QString notFinished = tr("la fiche n'a pas été finalisée");
    if (!cloudReachable(this, mSqlTools, roadOf("finish", doc.idFiche), notFinished))
        return;
    // As the ship's: nothing between the check and the painting waits on a
    // server on the window's thread; each step leaves its line.
    qDebug() << "Fiche : finish of case" << doc.idFiche << ": the cloud answers, the editor goes busy";
    loadingStartFiche(true);
    loadingIncFiche(1);
    // The archive stands in the tree only once the finish is done.
    qDebug() << "Fiche : finish of case" << doc.idFiche << ": its archive is set up and painted";
    bool abandoned = false;
    const std::shared_ptr<ArchiveCopy> archive = paintHeldArchiveAnswering(&abandoned);
    if (abandoned) {
        loadingStopFiche(true);
        return;
    }
    if (!archive) {
        loadingStopFiche(true);
        showBox(tr("Erreur"), tr("L'archive de la fiche n'a pas pu être écrite. La fiche est conservée."));
        return;
    }
    const QVector<uint> ids { doc.idCloudFiche, doc.idFiche };
    SQL_tools* tools = mSqlTools;
    CloudRoad::Options options;
    options.barText = tr("Finalisation de la fiche…");
    const auto finished = CloudRoad::run(
        tools, roadOf("finish", doc.idFiche),
        [tools, ids, archive] {
            CloudExchange::StepOutcome outcome;
            outcome.step = CloudExchange::StepOutcome::Step::Finish;
            // Not begun once the window gave its archive up.
            if (!archive->beginStep())
                return outcome;
            CloudExchange(tools).finishCloudFiche(ids, archive->stepRecord(), &outcome);
            archive->discard();
            return outcome;
        },
        options);
    archive->giveUp();
    loadingStopFiche(true);
    if (archive->isKept())
        emit buildArchiveListe(QString());
    if (finished.outcome == CloudRoad::Outcome::Abandoned)
        return;
    const CloudExchange::StepOutcome& outcome = finished.value;
    if (finished.ran && !finished.uncertain()
        && outcome.toldAsItself()) {
        showBox(outcome.refused() ? tr("Information") : tr("Erreur"), outcome.text());
        if (outcome.copyLeft) {
            emit FicheUIdelete(doc.idFiche);
            closeFiche();
        }
        return;
    }
    if (!finished.ran || !outcome.landed()) {
        showBox(tr("Erreur"),
            finished.uncertain() ? CloudRoad::mayHaveLandedText(tr("la fiche a peut-être été finalisée"), QString())
                : finished.ran   ? tr("La fiche n'a pas pu être finalisée. Veuillez réessayer.")
                                 : cloudFailureText(finished.outcome, true, notFinished));
        return;
    }
    if (!archive->isKept()) {
        showBox(tr("Erreur"), tr("L'archive de la fiche n'a pas pu être écrite. La fiche est conservée."));
        return;
    }
    emit FicheUIdelete(doc.idFiche);
    closeFiche();
}

bool fiche::confirmArchiving()
{
    return showBox(tr("Validation"),
               tr("Vous êtes sur le point de finaliser la fiche, elle sera archivée.\n\nVoulez-vous continuer?"),
               QMessageBox::Ok | QMessageBox::Cancel, true)
        == QMessageBox::Ok;
}

void fiche::archiveValidatedFiche()
{
    FicheDocument& doc = *mDocument;
    if (!confirmArchiving())
        return;
    // The archive copy is written first; the row goes only once it exists.
    bool abandoned = false;
    const QString archive = writeArchiveAnswering(&abandoned);
    if (abandoned)
        return;
    if (archive.isEmpty() || !QFileInfo::exists(archive)) {
        showBox(tr("Erreur"), tr("L'archive de la fiche n'a pas pu être écrite. La fiche est conservée."));
        return;
    }
    if (!mSqlTools || !mSqlTools->deleteFiche(doc.idFiche)) {
        showBox(tr("Erreur"), tr("La fiche n'a pas pu être supprimée après son archivage."));
        return;
    }
    emit FicheUIdelete(doc.idFiche);
    closeFiche();
}

void fiche::connectSend()
{
    connect(ui->butVal, &QToolButton::clicked, this, &fiche::butValid);
}
