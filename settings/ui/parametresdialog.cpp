/*
 * Fills the settings form from the shared user and company records and writes it back, on this
 * computer first and then to the cloud. On Valider, ValidUtilisateur() and ValidSociete() store
 * their part and leave their cloud statements in cloudWork, which sendToCloud() runs in one road
 * with a deadline. saveFailures lists what this computer did not keep and cloudFailures what the
 * cloud did not take; both end up in the message shown. While gathering is set the two savers only
 * collect, otherwise they send at once. Account deletion has a road of its own, and the archive
 * folder changes without waiting for Valider.
 */
#include "settings/ui/parametresdialog.h"
#include "ui_parametresdialog.h"

#include "analysis/image.h"
#include "core/config.h"
#include "core/constants.h"
#include "devices/ui/viewer_device.h"
#include "devices/usb_device.h"
#include "dispatch/ui/testmailbox.h"
#include "settings/preferencesrecord.h"
#include "settings/settingsrules.h"
#include "settings/ui/addressseam.h"
#include "settings/ui/settingsbox.h"
#include "store/cloudroad.h"
#include "store/exportnames.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"
#include "widgets/mnemonic.h"
#include "widgets/qmessageboxx.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <atomic>
#include <memory>
#include <utility>

namespace
{
// Gates both the stored archive folder when the dialog is built and the one picked in savePath().
bool isWritableFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

QString withSlash(const QString& path)
{
    // Gives a picked folder the same form as the default one, which ends with a slash: "D:/x"
    // becomes "D:/x/", and "D:/x/" stays.
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
} // namespace

ParametresDialog::ParametresDialog(
    utilisateur* user, societe* company, SQL_tools* database, usb_device* usb, wifi_device* wifi, messenger* banner)
    : QDialog(nullptr)
    , ui(new Ui::ParametresDialog)
    , mUtilisateur(user)
    , mSociete(company)
    , mSqlTools(database)
    , mUsbDevice(usb)
    , mWifiDevice(wifi)
    , mMessenger(banner)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // A folder the user chose and the camera's own texts: shown as they are.
    ui->labBasePath->setTextFormat(Qt::PlainText);
    ui->labelVersionEmbarque->setTextFormat(Qt::PlainText);

    connect(ui->butTestMail, &QAbstractButton::clicked, this, &ParametresDialog::testEmail);
    connect(ui->butAdresse, &QAbstractButton::clicked, this, &ParametresDialog::on_butadresse);
    connect(ui->leMail, &QLineEdit::editingFinished, this, &ParametresDialog::mailChanged);
    connect(ui->butteintier, &QAbstractButton::clicked, this, &ParametresDialog::changeTeintier);
    connect(ui->butSupprMail, &QAbstractButton::clicked, this, &ParametresDialog::deleteMail);
    connect(ui->butmail, &QAbstractButton::clicked, this, &ParametresDialog::butMailClicked);
    connect(ui->pbChangeDirPath, &QAbstractButton::clicked, this, &ParametresDialog::savePath);
    connect(ui->pbSaveContacts, &QAbstractButton::clicked, this, &ParametresDialog::saveContacts);
    connect(ui->pbRestoreContacts, &QAbstractButton::clicked, this, &ParametresDialog::restoreContacts);
    connect(ui->pbDefaultProsthesistPreferences, &QAbstractButton::clicked, this,
        &ParametresDialog::resetProsthesistPreferences);
    // toggled also fires when code changes the button, so the options follow a load or a reset as
    // well as a click.
    connect(ui->rbFicheAutoNeeded, &QAbstractButton::toggled, ui->widOptionsFicheAuto, &QWidget::setVisible);
    // The description stops at the length the company row keeps.
    connect(ui->description, &QTextEdit::textChanged, this, [this] {
        // Cutting the text emits textChanged again; the second pass finds it within the limit and
        // stops there.
        const QString text = ui->description->toPlainText();
        if (text.size() > SettingsRules::DescriptionLimit)
            ui->description->setPlainText(SettingsRules::limitDescription(text));
    });

    // Says, above the preferences, why they show the defaults and cannot be changed.
    preferencesUnread = new QLabel(ui->tabPreferences);
    preferencesUnread->setObjectName(QStringLiteral("preferencesUnreadText"));
    preferencesUnread->setTextFormat(Qt::PlainText);
    preferencesUnread->setWordWrap(true);
    preferencesUnread->setStyleSheet(QStringLiteral("QLabel{color: orangered;}"));
    preferencesUnread->hide();
    // The cast is unchecked: tabPreferences must keep a box layout in the form, since any other
    // kind has no insertWidget() of this sort.
    static_cast<QBoxLayout*>(ui->tabPreferences->layout())->insertWidget(0, preferencesUnread);

    // A stored folder that is gone or read-only is replaced in the configuration too, not just for
    // this session, so it does not come back by itself once it is reachable again.
    const QString stored = KvConfig::getString(KvConfig::Key::ArchivePath);
    if (isWritableFolder(stored)) {
        archivePath = stored;
    } else {
        archivePath = DocumentsBaseDir() + QStringLiteral("Archives/");
        KvConfig::set(KvConfig::Key::ArchivePath, archivePath);
    }
    ui->labBasePath->setText(tr("Repertoire des archives") + QStringLiteral(" : ") + archivePath);

    // Replaces the whole flag set, which turns the dialog into an ordinary window with minimise
    // and maximise buttons.
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    // Valider shows a centred, wrapped label instead of the button's own text.
    validerFace = new QLabel(tr("Valider"));
    validerFace->setObjectName(QStringLiteral("validerFace"));
    validerFace->setAlignment(Qt::AlignCenter);
    validerFace->setWordWrap(true);
    validerFace->setTextInteractionFlags(Qt::NoTextInteraction);
    validerFace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The label covers the button, so it must let the mouse through or clicks would never reach
    // Valider.
    validerFace->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt refuses a second layout on a widget that already has one, so the old one goes first;
    // deleting a null pointer does nothing when there is none.
    delete ui->butValider->layout();
    auto* face = new QHBoxLayout(ui->butValider);
    face->setSpacing(0);
    face->setContentsMargins(5, 5, 5, 5);
    face->addWidget(validerFace);
    // Without its own text and icon the button draws nothing behind the label.
    ui->butValider->setText(QString());
    ui->butValider->setIcon(QIcon());

    for (QCommandLinkButton* button : { ui->supbutsave, ui->user_but_save_fiche })
        button->setDescription(button->description().replace(QStringLiteral("cloud"), QStringLiteral("Cloud")));

    // The function captures nothing and builds a new Smtp for each test from the account it is
    // given, so a test needs no saved settings.
    mailTester = [](const SmtpSettings& account, const QString& subject, const QString& body, const QString& to) {
        Smtp smtp(account);
        smtp.setMessage(subject, body);
        return sendTestMailWithResultBox(smtp, to);
    };
}

ParametresDialog::~ParametresDialog()
{
    delete ui;
}

void ParametresDialog::information(const QString& text)
{
    box(tr("Information"), text);
}

void ParametresDialog::box(const QString& title, const QString& text)
{
    showSettingsBox(title, text);
}

void ParametresDialog::loadFirmwareText()
{
    // Without a camera link the text is cleared and nothing is asked of the device.
    if (!mUsbDevice) {
        ui->labelVersionEmbarque->clear();
        return;
    }
    const QString version = SettingsRules::firmwareVersion(mUsbDevice->getVersion());
    // The name is requested only from firmware recent enough to have one; otherwise it stays empty
    // and firmwareText() adds no suffix.
    const QString name
        = SettingsRules::firmwareHasName(version) && !version.isEmpty() ? mUsbDevice->getDeviceName() : QString();
    uchar screen = GetScreenState;
    bool readOk = false;
    // One command byte goes out and one answer byte comes back. readOk becomes true only when
    // opening, writing and reading all worked, so a failure at any step shows an empty text,
    // whatever screen holds.
    if (mUsbDevice->openDevice()) {
        const uchar command = GetScreenState;
        if (mUsbDevice->writeData(&command, 1))
            readOk = mUsbDevice->readByte(&screen);
    }
    // Runs on every outcome above, including a failed open.
    mUsbDevice->closeDevice();
    ui->labelVersionEmbarque->setText(SettingsRules::firmwareText(version, name, readOk, screen));
}

void ParametresDialog::setAddressButtonText()
{
    // A button takes "&" as the mark of a keyboard shortcut, so an address such as "Rue A & B"
    // must be escaped to show as written.
    ui->butAdresse->setText(escapeMnemonic(
        mSociete->adresse + QLatin1Char(' ') + mSociete->code_postal + QLatin1Char(' ') + mSociete->ville));
}

void ParametresDialog::loadParametres()
{
    loadFirmwareText();

    ui->widgetMail->hide();
    ui->butmail->setIcon(QIcon(QStringLiteral(":/Icon/icon/plus.png")));

    ui->usereditnom->setText(mUtilisateur->nom);
    ui->usereditprenom->setText(mUtilisateur->prenom);
    // The title chosen in combotitre is kept in the telephone member; ValidUtilisateur() writes it
    // back to the same place.
    ui->combotitre->setCurrentText(mUtilisateur->telephone);

    ui->supeditnom->setText(mSociete->nom);
    ui->supeditecompl->setText(mSociete->complement_nom);
    ui->supedittel->setText(mSociete->telephone);
    ui->description->setPlainText(mSociete->description);
    ui->supeditlogin->setText(mSociete->login);
    ui->supEditPageWeb->setText(SettingsRules::marketUrlWithoutScheme(mSociete->marketURL));
    // The chooser shows the stored page's own scheme.
    const QString scheme = SettingsRules::marketUrlScheme(mSociete->marketURL);
    // A page stored without a lower-case scheme leaves the chooser on its present entry.
    if (!scheme.isEmpty())
        ui->cbHttps->setCurrentText(scheme);

    showMailAccount();

    ui->supidcloudvalue->setText(QString::number(mSociete->idCloud));
    ui->parametreWidget->setCurrentIndex(0);
    ui->leMailAddress->setText(mSociete->getMail());
    // Needs at least two users in the database; with one the button stays greyed.
    ui->supbutsave->setEnabled(mSqlTools->countUtilisateurs() >= 2);
    if (!mSociete->idPlace.isEmpty())
        setAddressButtonText();

    // Everything in this block needs a company known to the cloud. With cloud id 0 the login stays
    // as the form sets it, no preferences are loaded, and the widgets that differ between a
    // laboratory and a practice are left alone.
    if (mSociete->idCloud != 0) {
        ui->supeditlogin->setReadOnly(true);
        loadProsthesistPreferences();
        if (preferencesReadOutcome == CloudRoad::Outcome::Abandoned) {
            // The program closes: the dialog's loop ends as soon as it starts.
            QTimer::singleShot(0, this, &QDialog::reject);
            return;
        }
        // A practice (login not beginning with "1") gets the contact buttons and loses the
        // prosthesist preferences; a laboratory loses the user mail widgets instead.
        if (!SettingsRules::isLaboratory(mSociete->login)) {
            ui->pbRestoreContacts->setEnabled(true);
            ui->pbSaveContacts->setEnabled(true);
            ui->tbSocieteMailInfo->hide();
            ui->qwProsthesistParameters->hide();
        } else {
            ui->tbInfoUserMail->hide();
            ui->widUserMailAddress->hide();
        }
    }
}

void ParametresDialog::showUtilisateur()
{
    ui->usereditnom->setText(mUtilisateur->nom);
    ui->usereditprenom->setText(mUtilisateur->prenom);
    ui->combotitre->setCurrentText(mUtilisateur->telephone);
}

// Returns whether the user was stored on this computer. A cloud failure does not turn the result
// false: it goes to cloudFailures through sendToCloud().
bool ParametresDialog::ValidUtilisateur()
{
    const uint id = mUtilisateur->idUtilisateur;
    const QString title = ui->combotitre->currentText();
    const QString prenom = ui->usereditprenom->text();
    const QString nom = ui->usereditnom->text();
    if (!mUtilisateur->updateLocal(nom, prenom, title, id)) {
        qDebug() << " Probleme de mise a jour des données utilisateur";
        saveFailures << tr("les données utilisateur");
        return false;
    }
    // The shared record changes only after the database took the row, so a failed update leaves
    // the record and the row in agreement.
    mUtilisateur->nom = nom;
    mUtilisateur->prenom = prenom;
    mUtilisateur->telephone = title;
    if (mSociete->idCloud != 0) {
        // Only prepared here: the work runs on the road in sendToCloud(), either at once or
        // together with the company's when gathering is set.
        cloudWork.user = mUtilisateur->cloudSyncWork(mSociete->idCloud);
        if (!gathering)
            sendToCloud();
    }
    showUtilisateur();
    return true;
}

bool ParametresDialog::ValidSociete()
{
    bool urlOk = false;
    // on_butValider_clicked() has already checked the page, but this method can also be called
    // without it, and it needs the normalised result.
    const QString marketURL = SettingsRules::marketUrl(ui->supEditPageWeb->text(), ui->cbHttps->currentText(), &urlOk);
    if (!urlOk) {
        saveFailures << tr("les données société");
        return false;
    }
    // updateLocal() receives these by position and the assignments below use the same indexes, so
    // a change of order must be made in all three places. The company kind comes from the record's
    // login, not from the text in the login field.
    const QString values[7] = { ui->supeditnom->text(), ui->supeditecompl->text(),
        SettingsRules::limitDescription(ui->description->toPlainText()), ui->supedittel->text(),
        SettingsRules::companyKind(mSociete->login), marketURL, ui->leMailAddress->text() };
    if (!mSociete->updateLocal(values)) {
        saveFailures << tr("les données société");
        return false;
    }
    mSociete->nom = values[0];
    mSociete->complement_nom = values[1];
    mSociete->description = values[2];
    mSociete->telephone = values[3];
    mSociete->type = values[4];
    mSociete->marketURL = values[5];
    mSociete->setMail(values[6]);
    if (mSociete->idCloud != 0) {
        cloudWork.company = mSociete->cloudSyncWork();
        if (!gathering)
            sendToCloud();
    }
    // Preferences that could not be read are left as they are stored. Without
    // a cloud id none can be stored anywhere: nothing is lost.
    if (preferencesRead && !saveProsthesistPreferences() && mSociete->idCloud != 0) {
        // The company row is already stored at this point: false now means that the preferences
        // alone failed. With cloud id 0 the preferences are still attempted, but their failure is
        // not reported.
        saveFailures << tr("les préférences");
        return false;
    }
    return true;
}

CloudRoad::Outcome ParametresDialog::sendToCloud()
{
    // Taking the work empties the member, so a later call does not send the same statements twice.
    const CloudWork work = std::exchange(cloudWork, CloudWork());
    if (!work.user && !work.company && !work.preferences)
        return CloudRoad::Outcome::Done;
    // Starts all false: a part counts as sent only when its own statement says so.
    struct Sent {
        bool user = false;
        bool company = false;
        bool preferences = false;
    };
    SQL_tools* tools = mSqlTools;
    // Set once the window no longer waits: the preferences sent after that
    // are told by the window's notice.
    auto late = std::make_shared<std::atomic<bool>>(false);
    CloudRoad::Options options;
    options.barText = tr("Enregistrement des paramètres sur le cloud…");
    options.deadlineMs = SaveDeadlineMs;
    // The task works on copies and on a shared flag, because it may go on after the deadline, when
    // this function has returned.
    const auto road = CloudRoad::run(
        tools, SaveRoad,
        [work, tools, late] {
            // After a time-out the rest waits for its next occasion: each
            // statement would wait out a time-out of its own.
            const quint64 before = SQL_tools::cloudTimeoutsOnThisThread();
            // The time-out count is compared with its value at the start. If the user statement
            // times out, the count differs, the company and preference steps are skipped, and both
            // stay false in the result.
            const auto answering = [before] { return SQL_tools::cloudTimeoutsOnThisThread() == before; };
            Sent sent;
            sent.user = work.user && work.user();
            sent.company = work.company && answering() && work.company();
            if (work.preferences && answering()) {
                const SQL_tools::PendingSend pending = tools->sendPendingPreferences();
                // Any outcome but NotSent counts as delivered. The notice is emitted only for a
                // late Sent: on time, the caller has the result and tells the user itself.
                sent.preferences = pending != SQL_tools::PendingSend::NotSent;
                if (pending == SQL_tools::PendingSend::Sent && *late)
                    emit tools->notice(SQL_tools::pendingPreferencesSentNotice());
            }
            return sent;
        },
        options);
    *late = true;
    // Placed before the Abandoned test, so the hold is lifted on that outcome too.
    if (work.preferences)
        SQL_tools::holdPendingPreferences(false);
    if (road.outcome == CloudRoad::Outcome::Abandoned)
        return road.outcome;
    // A part is listed only if it was asked for: without company work in this call, a false
    // company flag says nothing.
    if (work.user && !road.value.user)
        cloudFailures << tr("les données utilisateur");
    if (work.company && !road.value.company)
        cloudFailures << tr("les données société");
    if (work.preferences && !road.value.preferences)
        cloudFailures << tr("les préférences");
    return road.outcome;
}

QString ParametresDialog::toldText(CloudRoad::Outcome outcome, const QString& notDone, const QString& retry)
{
    const QString told = CloudRoad::failureText(outcome, notDone, retry);
    // Reached, the cloud refused a statement: told all the same.
    return told.isEmpty() ? tr("Le cloud n'a pas accepté la demande : %1. %2").arg(notDone, retry) : told;
}

QString ParametresDialog::notSentText(CloudRoad::Outcome outcome) const
{
    // Must be the same translated text as the one sendToCloud() adds to the list, or contains()
    // would miss it.
    const QString preferences = tr("les préférences");
    const bool withPreferences = cloudFailures.contains(preferences);
    // The preferences' own entry is discounted. With preferences alone the size is 1, not above 1,
    // so the short sentence is used; with company and preferences it is 2, so the mixed one is;
    // with user data alone it is 1 against 0, but the first branch has already answered.
    const bool withOthers = cloudFailures.size() > (withPreferences ? 1 : 0);
    const QString retry = !withPreferences
        ? tr("Elles lui seront envoyées à la prochaine connexion.")
        : withOthers ? tr("Les préférences lui seront envoyées dès qu'il répondra, les autres modifications à la "
                          "prochaine connexion.")
                     : tr("Elles lui seront envoyées dès qu'il répondra.");
    return toldText(outcome,
        tr("les modifications suivantes sont enregistrées sur cet ordinateur mais n'ont pas été envoyées au cloud : "
           "%1")
            .arg(cloudFailures.join(QStringLiteral(", "))),
        retry);
}

void ParametresDialog::on_butValider_clicked()
{
    // A second click while the first waits on the cloud: refused.
    if (CloudRoad::isRunning(SaveRoad))
        return;
    // The checks from here to the page address all come before the first write, so a refused form
    // changes nothing and the dialog stays open with what was typed.
    const QString blankNames = SettingsRules::blankNamesRefusal(
        ui->usereditnom->text(), ui->usereditprenom->text(), ui->supeditnom->text());
    if (!blankNames.isEmpty()) {
        box(tr("Erreur"), blankNames);
        return;
    }
    // A mail alert without an address would have nowhere to go, so the two fields are checked
    // together although they sit on different tabs.
    if (ui->rbMailAlertNeeded->isChecked() && ui->leMailAddress->text().isEmpty()) {
        box(tr("Erreur"),
            tr("Vous avez activé l'alerte mail mais n'avez pas saisi d'adresse mail dans l'onglet société. Veuillez "
               "en saisir une."));
        return;
    }
    bool urlOk = false;
    // Only the verdict is used here; ValidSociete() computes the address again for storing.
    SettingsRules::marketUrl(ui->supEditPageWeb->text(), ui->cbHttps->currentText(), &urlOk);
    if (!urlOk) {
        box(tr("Erreur"),
            tr("L'adresse de la page internet n'est pas valide. Veuillez saisir une adresse internet (http:// ou "
               "https://) ou laisser le champ vide."));
        return;
    }
    // The savers only append to these lists, so entries from an earlier attempt would be told
    // again.
    saveFailures.clear();
    cloudFailures.clear();
    // Kept here first; then one road takes the three cloud writes, while the
    // window answers and the dialog takes no input.
    gathering = true;
    const bool userSaved = ValidUtilisateur();
    // Called whatever the user's save returned, so one message can name every part that failed.
    const bool companySaved = ValidSociete();
    gathering = false;
    // sendToCloud() lets events run while it waits; disabling the dialog keeps the form from
    // changing under the values being sent.
    setEnabled(false);
    const CloudRoad::Outcome outcome = sendToCloud();
    setEnabled(true);
    if (outcome == CloudRoad::Outcome::Abandoned) {
        // The program closes: nothing more, nothing told.
        reject();
        return;
    }
    QString notSent = cloudFailures.isEmpty() ? QString() : notSentText(outcome);
    // Told with the rest: the preferences shown were not saved.
    if (!notSent.isEmpty() && !preferencesRead)
        notSent += QLatin1Char('\n') + preferencesUnread->text();
    // A cloud failure alone does not hold the dialog open: the user is told and the settings are
    // accepted, as this computer has them. A local failure keeps it open for another try.
    if (userSaved && companySaved) {
        if (!notSent.isEmpty())
            box(tr("Cloud non joint"), notSent);
        accept();
        return;
    }
    QString text = tr("Les modifications suivantes n'ont pas pu être enregistrées : %1.\nVeuillez réessayer.")
                       .arg(saveFailures.join(QStringLiteral(", ")));
    // Both kinds can meet: if the company row fails here and the user's statement times out, the
    // box names the company as not saved and the user data as not sent.
    if (!notSent.isEmpty())
        text += QLatin1Char('\n') + notSent;
    box(tr("Erreur"), text);
}

void ParametresDialog::on_clbDeleteAccount_clicked()
{
    // A click while a deletion runs (a double click, the events its road
    // runs): no second confirmation, nothing deleted or counted twice.
    if (deleting)
        return;
    // Puts deleting back to false on every way out, including the early returns below.
    const QScopedValueRollback<bool> once(deleting, true);
    qmessageboxx question;
    question.setWindowTitle(tr("Attention"));
    question.setText(tr("Vous êtes sur le point de supprimer définitivement votre compte utilisateur ainsi que les "
                        "fiches et les archives qui lui sont associées.\nVoulez-vous continuer?"));
    question.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    question.setButtonText(QMessageBox::Cancel, tr("Annuler"));
    // Pressing Enter without reading must not delete the account.
    question.setDefaultButton(QMessageBox::Cancel);
    if (question.exec() != QMessageBox::Ok)
        return;

    // Read before the deletion, because it is needed again afterwards to find the archive folder.
    const uint idCloud = mUtilisateur->idCloud;
    struct Removed {
        SQL_tools::UserRemoval user;
        bool counted = false;
    };
    // Starts as nothing removed; unless a road or the local deletion fills it in, the last branch
    // below reports a failure.
    Removed removed;
    bool mayHaveLanded = false;
    setEnabled(false);
    if (idCloud != 0) {
        // His cloud rows and the company's count in one road: on the network
        // pool, the window answering, within the road's deadline. The count
        // follows the rows this road removed itself: a second try after one
        // that removed them lowers nothing.
        const auto removeUser = mUtilisateur->deletionWork();
        const auto lowerCount = mSociete->nbUtilDecrementWork();
        CloudRoad::Options options;
        options.barText = tr("Suppression du compte…");
        const auto road = CloudRoad::run(
            mSqlTools, utilisateur::DeletionRoad,
            [removeUser, lowerCount] {
                Removed done;
                done.user = removeUser();
                // The count's step receives what the removal really did, so the two must stay in
                // this order inside one task.
                done.counted = lowerCount(done.user);
                return done;
            },
            options);
        // Enabled again before the early return, so a Busy road leaves a dialog that can still be
        // used.
        setEnabled(true);
        if (road.outcome == CloudRoad::Outcome::Abandoned || road.outcome == CloudRoad::Outcome::Busy)
            return;
        // A road that ran to its end is told as it went, also when one of
        // its later statements timed out.
        if (road.ran)
            removed = road.value;
        mayHaveLanded = road.uncertain();
        mSociete->takeNbUtilDecrement(removed.counted);
    } else {
        // Local rows only; the count's cloud part takes its own road.
        mUtilisateur->deleteUtilisateur(&removed.user);
        // The count drops only when a local row was really removed.
        if (removed.user.localRow)
            mSociete->decrementNbUtil();
        setEnabled(true);
    }
    // Success is tested before doubt: if the rows are gone but the count's statement timed out
    // afterwards, the user still reads that the account was deleted.
    if (removed.user.done) {
        // Cloud id 0 is shared by every user without one: never removed.
        if (idCloud != 0)
            QDir(kvUserArchiveFolder(idCloud)).removeRecursively();
        box(tr("Suppression réussie"), tr("Votre compte et toutes vos fiches ont été supprimés."));
        // The dialog closes before the signal, so whoever moves to the user page does not find it
        // still open.
        close();
        emit goToUserPage();
    } else if (mayHaveLanded) {
        // Given up while its deletes were under way: they may land still.
        box(tr("Suppression du compte"),
            CloudRoad::mayHaveLandedText(tr("votre compte a peut-être été supprimé"),
                tr("Demandez de nouveau la suppression pour le vérifier : rien n'est retiré deux fois.")));
        close();
    } else {
        box(tr("La suppression a échouée"),
            tr("Veuillez vous assurer d'être connecté au service Cloud et que vous n'avez aucune commande en cours sur "
               "le cloud pour supprimer un utilisateur."));
        close();
    }
}

// Connected by hand in the constructor: the name lacks the signal part that automatic connection
// needs.
void ParametresDialog::on_butadresse()
{
    if (runAddressDialog(mSociete) == 1)
        setAddressButtonText();
}

void ParametresDialog::on_supbutmemoireAppareil_clicked()
{
    if (!mUsbDevice || !mWifiDevice) {
        qDebug() << "Settings : no camera link in this build";
        return;
    }
    // Same picker as in changeTeintier(), with the last two flags the other way round and no shade
    // guides.
    viewer_device picker(mUsbDevice, mWifiDevice, 0, mUtilisateur->idUtilisateur, mSociete->idCloud, mSociete->nom,
        mUtilisateur->idCloud, true, false);
    picker.exec();
}

void ParametresDialog::changeTeintier()
{
    if (!mUsbDevice || !mWifiDevice) {
        qDebug() << "Settings : no camera link in this build";
        return;
    }
    viewer_device picker(mUsbDevice, mWifiDevice, 0, mUtilisateur->idUtilisateur, mSociete->idCloud, mSociete->nom,
        mUtilisateur->idCloud, false, true);
    {
        // The inner scope destroys guides before the picker opens, so the image object does not
        // live through the whole modal run.
        image guides;
        guides.chargementTeintes(true);
        picker.shadeGuides = guides.shadeGuides;
    }
    picker.exec();
}

void ParametresDialog::savePath()
{
    // An empty path means the user cancelled: folder, label and configuration stay as they are.
    const QString path = DialogSeams::getExistingDirectory(this, QString(), archivePath);
    if (path.isEmpty())
        return;
    if (isWritableFolder(path)) {
        archivePath = withSlash(path);
        // Stored at once, so leaving the dialog without Valider does not bring the former folder
        // back.
        KvConfig::set(KvConfig::Key::ArchivePath, archivePath);
    } else {
        box(tr("Erreur"), tr("Repertoire invalide"));
    }
    ui->labBasePath->setText(tr("Repertoire de base") + QStringLiteral(" : ") + archivePath);
    // The signal carries an empty text, not the folder; a listener finds the current one in the
    // configuration, written just above.
    emit archiveDirChanged(QString());
}

// Connected by setupUi() through its name, like the other on_<object>_clicked slots, which is why
// the constructor does not mention it.
void ParametresDialog::on_tbSocieteMailInfo_clicked()
{
    information(tr("Veuillez préciser une adresse mail afin de pouvoir recevoir un mail de notification lors de la "
                   "reception d'une nouvelle commande reçue par Cloud. Attention, pour que cette option soit "
                   "fonctionnelle, veuillez configurer \"Alerte mail envoi Cloud\" comme \"Obligatoire\" dans les "
                   "préférences ci-dessous."));
}
