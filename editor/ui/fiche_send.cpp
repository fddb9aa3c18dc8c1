// The validation button of the case editor: one step along the case's life
// for the state it is in (send, ship, finish, archive).

#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "cloud/cloudexchange.h"
#include "core/constants.h"
#include "core/logtext.h"
#include "dispatch/sendrules.h"
#include "dispatch/smtp.h"
#include "dispatch/ui/printer.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/fichedocument.h"
#include "editor/fichesend.h"
#include "order/ui/adjointe.h"
#include "order/ui/conjointe.h"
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
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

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

// The connection test of a cloud step, the editor busy meanwhile; a box
// when the cloud cannot be reached.
bool cloudReachable(fiche* editor, SQL_tools* tools)
{
    emit editor->setUiInactive();
    editor->setEnabled(false);
    const bool reachable = tools && tools->cloudAnswers(SQL_tools::CloudCheck::WithWebTest);
    if (!reachable)
        showBox(fiche::tr("Erreur de connexion"), connectionText());
    emit editor->setUiActive();
    editor->setEnabled(true);
    return reachable;
}

// Waits for a pool task with the editor's bar moving.
template <typename T> T waitWithBar(fiche* editor, QFuture<T> future)
{
    while (future.isRunning()) {
        editor->loadingIncFiche(1);
        QThread::msleep(10);
    }
    return future.result();
}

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
    if (!FicheSend::shadeTakeValid(doc)) {
        showBox(tr("Erreur"), tr("Prise de teinte non valide. Impossible d'envoyer la commande."));
        return;
    }
    if (ui->butCollaborateur->text().isEmpty()) {
        showBox(tr("Fiche incomplète"), tr("Le champ \"Laboratoire\" est obligatoire pour poursuivre."));
        return;
    }
    SendRules::LabPreferences prefs;
    if (doc.idCloudSociete2 != 0) {
        // The cloud is asked on the network pool first: the calls below run on
        // this thread and would wait out a silent cloud's time-outs.
        const QString text = mSqlTools && mSqlTools->cloudAnswers(SQL_tools::CloudCheck::DatabaseOnly)
            ? mSqlTools->getCloudPreferences(doc.idCloudSociete2)
            : QStringLiteral("error");
        if (text == QLatin1String("error")) {
            showBox(tr("Erreur"), connectionText());
            return;
        }
        const bool refreshed
            = mUtilisateur && mSqlTools->refreshCloudContact(mUtilisateur->idUtilisateur, doc.idCloudSociete2);
        qDebug() << "contact update" << (refreshed ? "true" : "false");
        prefs = SendRules::applyLabPreferences(text, doc.age, doc.sexe, FicheSend::photosEmpty(doc));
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
    // A case not yet sent carries no sender; the current company stands for it.
    const uint sender = doc.idCloudSociete != 0 ? doc.idCloudSociete : (mSociete ? mSociete->idCloud : 0);

    SendFicheDialog dialog;
    dialog.setDeliverDate(doc.dateDeliver.date());
    dialog.setModes(SendRules::sendModes(sender, doc.idCloudSociete2, labMail,
        mUtilisateur ? mUtilisateur->mail : QString(), mUtilisateur ? mUtilisateur->mailMdp : QString()));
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
    if (!mSqlTools || !mSqlTools->cloudAnswers(SQL_tools::CloudCheck::WithWebTest)) {
        showBox(tr("Erreur de connexion"), connectionText());
        restoreAfterRefusal(true);
        return;
    }
    // An empty company row means the cloud could not be read.
    float receiver = 0;
    if (!FicheSend::receiverVersion(mSqlTools->getCloudSociete(doc.idCloudSociete2), &receiver)) {
        showBox(tr("Erreur de connexion"), connectionText());
        restoreAfterRefusal(true);
        return;
    }
    qDebug() << "*** verif des versions   " << doc.version << receiver;
    if (!SendRules::versionAllowed(doc.version, receiver)) {
        showBox(tr("Envoi Cloud impossible"), SendRules::versionRefusalText(doc.version, receiver));
        restoreAfterRefusal(true);
        return;
    }
    if (doc.idCloudSociete == 0 || doc.idCloudUser1 == 0) {
        doc.idCloudSociete = mSociete ? mSociete->idCloud : 0;
        doc.idCloudUser1 = mUtilisateur->idCloud;
        mSqlTools->setFicheSender(doc.idFiche, doc.idCloudUser1, doc.idCloudSociete);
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
    const CloudSendParams params = FicheSend::pack(doc, choices);
    SQL_tools* tools = mSqlTools;
    QtConcurrent::run([tools, params] {
        CloudExchange exchange(tools);
        exchange.sendFicheToCloud(params);
    });

    setEnabled(true);
    emit FicheUIunselectAll();
    emit setUiActive();
    closeFiche();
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
    printer documents;
    QPrinter device(QPrinter::HighResolution);
    device.setOutputFormat(QPrinter::PdfFormat);
    device.setOutputFileName(path);
    const OrderPrintData data = orderPrintData();
    const bool printed = dialog.detailed() ? documents.printCommandeAvecPhotos(&device, data, true, true)
                                           : documents.printCommande(&device, data, true);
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
    emit askPrintForMail(&pdf, this, dialog.sendName(), dialog.sendPhotos());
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
    watcher->setFuture(QtConcurrent::run([smtp, labMail, withPhotos] { smtp->sendOrderMail(labMail, withPhotos); }));
    emit FicheUIunselectAll();
    closeFiche();
}

void fiche::shipFiche()
{
    FicheDocument& doc = *mDocument;
    ShipDateDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!cloudReachable(this, mSqlTools))
        return;
    const QVector<uint> ids { doc.idCloudFiche, doc.idFiche };
    loadingStartFiche(true);
    loadingIncFiche(1);
    const QDateTime shipDate = dialog.shipDate();
    doc.dateDeliver = shipDate;
    mSqlTools->setFicheDateDeliver(doc.idFiche, shipDate.date());
    // The archive is written from the local row, which the ship deletes.
    emit mSqlTools->archiveFiche(doc.idFiche);

    SQL_tools* tools = mSqlTools;
    const bool shipped = waitWithBar(this, QtConcurrent::run([tools, ids, shipDate] {
        CloudExchange exchange(tools);
        return exchange.shipCloudFiche(ids, shipDate);
    }));
    loadingStopFiche(false);
    if (!shipped) {
        showBox(tr("Erreur"), tr("La fiche n'a pas pu être expédiée. Veuillez réessayer."));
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
    if (!cloudReachable(this, mSqlTools))
        return;
    loadingStartFiche(true);
    loadingIncFiche(1);
    emit mSqlTools->archiveFiche(doc.idFiche);
    const QVector<uint> ids { doc.idCloudFiche, doc.idFiche };
    SQL_tools* tools = mSqlTools;
    const bool finished = waitWithBar(this, QtConcurrent::run([tools, ids] {
        CloudExchange exchange(tools);
        return exchange.finishCloudFiche(ids);
    }));
    loadingStopFiche(true);
    if (!finished) {
        showBox(tr("Erreur"), tr("La fiche n'a pas pu être finalisée. Veuillez réessayer."));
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
    const QString archive = mPrinter ? mPrinter->Archive(orderPrintData()) : QString();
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
