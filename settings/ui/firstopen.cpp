/*
 * Takes the first run along one of two paths, creating a company from the form or restoring one
 * from the cloud; both load it with connectSociete() before accept(). The restore's cloud calls
 * run on the network pool while a nested event loop keeps the window answering, so the dialog can
 * be closed in the middle of a wait. reject() then sets abandoned, and the code after a wait must
 * test that flag before it does anything more. On both paths SQL_tools receives the login and
 * password before the first cloud call.
 */
#include "settings/ui/firstopen.h"
#include "ui_firstopen.h"

#include "core/ownevents.h"
#include "core/requiredtext.h"
#include "core/threadpool.h"
#include "settings/settingsrules.h"
#include "settings/ui/settingsbox.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "widgets/qmessageboxx.h"

#include <QDebug>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

FirstOpen::FirstOpen(SQL_tools* sqlTools, societe* company, QString softwareVersion, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::FirstOpen)
    , mSqlTools(sqlTools)
    , mSociete(company)
    , softwareVersion(std::move(softwareVersion))
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // This call replaces the whole flag set, so the dialog becomes an ordinary window with
    // minimise and maximise buttons.
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("Configuration du compte"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/LOGO KELVORANTE SOFT version b blanche.png")));
    setStyleSheet(QStringLiteral(
        "QWidget {background: rgb(93,93,93);} QLabel {color: white;} QPushButton:focus:!hover{ border:none; }"
        " QLineEdit, QTextEdit, QComboBox {background: white; color: black;}"));
    ui->conn_nom->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,50}")), ui->conn_nom));
    // Up to 20 digits, "+" or ","; a space or a dot is refused as it is typed.
    ui->conn_telephone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,+]{0,20}")), ui->conn_telephone));
    // The pages fit the fixed window: no scroll bars around them.
    for (QScrollArea* area : ui->toolBox_2->findChildren<QScrollArea*>()) {
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFrameShape(QFrame::NoFrame);
    }
    connect(ui->restaurationCloud, &QAbstractButton::clicked, this, &FirstOpen::restaureCloud);
    connect(ui->conn_but_OK, &QAbstractButton::released, this, &FirstOpen::but_add_societe_release);
    connect(ui->conn_Description, &QTextEdit::textChanged, this, &FirstOpen::verifyDescription);

    // What a cloud wait waits for, below the greyed form.
    waitText = new QLabel(this);
    waitText->setObjectName(QStringLiteral("cloudWaitText"));
    waitText->setAlignment(Qt::AlignHCenter);
    waitBar = new QProgressBar(this);
    waitBar->setObjectName(QStringLiteral("cloudWaitBar"));
    // A range of 0 to 0 makes Qt draw a busy indicator, as the length of a cloud call is unknown.
    waitBar->setRange(0, 0);
    waitBar->setTextVisible(false);
    ui->verticalLayout->addWidget(waitText);
    ui->verticalLayout->addWidget(waitBar);
    waitText->hide();
    waitBar->hide();
}

void FirstOpen::reject()
{
    // The flag is set before the loop is told to quit, because runWhileWaiting() reads it as soon
    // as the loop returns. waitLoop is null while the registration is the one waiting;
    // abandonRegistrationWait() is there for that case.
    if (waitingForCloud) {
        qDebug() << "FirstOpen : closed during a cloud wait, the first run is abandoned";
        abandoned = true;
        if (waitLoop)
            waitLoop->quit();
        mSociete->abandonRegistrationWait();
    }
    QDialog::reject();
}

void FirstOpen::showCloudWait(bool shown)
{
    // reject() reads this flag to tell a close during a wait from an ordinary one. Only the tool
    // box is disabled, so the window itself can still be closed.
    waitingForCloud = shown;
    ui->toolBox_2->setEnabled(!shown);
    waitText->setText(shown ? tr("Connexion au cloud…") : QString());
    waitText->setVisible(shown);
    waitBar->setVisible(shown);
}

// Blocks its caller but not the window: fn runs on the pool and a local loop turns until it ends
// or reject() quits the loop. fn may outlive the dialog after a close, so it must capture copies
// and not this.
template <typename Fn> auto FirstOpen::runWhileWaiting(Fn fn)
{
    using Result = decltype(fn());
    showCloudWait(true);
    auto task = kvPoolRun("a first-run cloud call", kvNetworkPool(), std::move(fn));
    if (!task.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<Result> watcher;
        // Connected before setFuture(), so that the end of a task that is already finishing cannot
        // be missed.
        connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(task);
        waitLoop = &loop;
        if (!task.isFinished() && !abandoned)
            KvEvents::exec(loop);
        // The loop lives on this stack frame; the pointer must be cleared before the frame's block
        // ends, or a later reject() would quit a dead loop.
        waitLoop = nullptr;
    }
    showCloudWait(false);
    // A wait left by a close: the task's result is not waited for.
    if (abandoned)
        return Result();
    // The default Result returned after a close looks like a failed call (false, an empty list, an
    // empty text), so callers test abandoned first and the value afterwards.
    return task.result();
}

FirstOpen::~FirstOpen()
{
    delete ui;
}

void FirstOpen::box(const QString& title, const QString& text)
{
    showSettingsBox(title, text);
}

void FirstOpen::but_add_societe_release()
{
    // All checks come before the first write: a refused form leaves neither credentials nor a
    // company row behind.
    if (!isFilledIn(ui->conn_nom->text())) {
        box(tr("Attention"), tr("Veuillez entrer un nom de société."));
        return;
    }
    if (!ui->conn_login->hasAcceptableInput() || !ui->conn_password->hasAcceptableInput()) {
        box(tr("Attention"), tr("Veuillez vérifier la saisie de vos identifiants Kelvorante™"));
        return;
    }
    bool urlOk = false;
    const QString marketURL = SettingsRules::marketUrl(ui->leMarketURL->text(), ui->cbHttps->currentText(), &urlOk);
    if (!urlOk) {
        box(tr("Attention"),
            tr("L'adresse de la page internet n'est pas valide. Veuillez saisir une adresse internet (http:// ou "
               "https://) ou laisser le champ vide."));
        return;
    }
    const QString login = ui->conn_login->text();
    const QString password = ui->conn_password->text();
    mSqlTools->setLogin(login);
    mSqlTools->setCredential(password);

    if (!mSociete->addLocal(ui->conn_nom->text(), ui->conn_complement_nom->text(),
            SettingsRules::limitDescription(ui->conn_Description->toPlainText()), ui->conn_telephone->text(), password,
            login, SettingsRules::companyKind(login), marketURL)) {
        box(tr("Erreur"), tr("La société n'a pas pu être enregistrée. Veuillez réessayer."));
        return;
    }
    mSociete->connectSociete();
    // The registration logs the install, now or once the cloud answers; the
    // dialog answers meanwhile, but takes no second creation.
    if (mSociete->idCloud == 0) {
        showCloudWait(true);
        // The outcome is not looked at here: the company already exists on this computer, so the
        // dialog is accepted even if idCloud is still 0.
        mSociete->registerOnCloud();
        showCloudWait(false);
        // Closed meanwhile: the company stays, registered at the next start.
        if (abandoned)
            return;
    }
    accept();
}

void FirstOpen::restaureCloud()
{
    if (!ui->editLogin->hasAcceptableInput() || !ui->editPwd->hasAcceptableInput()) {
        box(QStringLiteral("KELVORANTE™"),
            tr("Veuillez renseigner votre identifiant et votre mot de passe Kelvorante™ pour effectuer une "
               "récupération de société."));
        return;
    }
    const QString login = ui->editLogin->text();
    mSqlTools->setLogin(login);
    mSqlTools->setCredential(ui->editPwd->text());

    // The pool tasks below capture this local pointer and plain values instead of the dialog,
    // which may be gone when an abandoned task ends.
    SQL_tools* sql = mSqlTools;
    const QStringList found = runWhileWaiting([sql] { return sql->getCloudSocieteByLogin(); });
    if (abandoned)
        return;
    // An empty list gives an empty text and so 0: a failed lookup and an unknown account end in
    // the same message.
    const uint idCloud = found.value(0).toUInt();
    if (idCloud == 0) {
        box(QStringLiteral("KELVORANTE™"),
            tr("Aucune société associée à ces identifiants n'a été trouvée sur le Cloud."));
        return;
    }
    // The version gate comes before the restore, so a refused company has written nothing on this
    // computer.
    const QString refusal = SettingsRules::restoreVersionRefusal(found.value(1), softwareVersion);
    if (!refusal.isEmpty()) {
        box(QStringLiteral("KELVORANTE™"), refusal);
        return;
    }

    emit loadingStart();
    // The install is logged by the same pool task once the company is here:
    // the window never waits on the cloud outside this wait.
    const bool restored = runWhileWaiting([sql, idCloud, login] {
        const bool done = sql->restoreSocieteFromCloud(idCloud);
        if (done)
            sql->addInstallLog(login, QStringLiteral("update"));
        return done;
    });
    // Emitted before the abandoned test, so that each loadingStart is matched even when the dialog
    // was closed meanwhile.
    emit loadingStop();
    if (abandoned)
        return;
    if (!restored) {
        qDebug() << "FirstOpen : restore from the cloud failed";
        box(QStringLiteral("KELVORANTE™"),
            tr("La récupération de la société a échoué. Veuillez vérifier votre connexion internet et réessayer."));
        return;
    }

    // Failing to read the preferences does not undo the restore: the "error" marker is not stored
    // and the company is loaded all the same.
    const QString preferences = runWhileWaiting([sql, idCloud] { return sql->getCloudPreferences(idCloud); });
    if (abandoned)
        return;
    if (preferences != QLatin1String("error"))
        mSqlTools->setLocalPreferences(idCloud, preferences);
    mSociete->connectSociete();
    // Set only here, so it stays false on each refusal, failure or close above.
    cloudRestored = true;
    accept();
}

void FirstOpen::verifyDescription()
{
    // setPlainText() emits textChanged and calls this slot again; a text of 2005 characters is cut
    // to 1999, and the second pass finds nothing to cut.
    const QString text = ui->conn_Description->toPlainText();
    if (text.size() > SettingsRules::DescriptionLimit)
        ui->conn_Description->setPlainText(SettingsRules::limitDescription(text));
}

// setupUi() connects this slot through its name, on_<object>_clicked; renaming the slot or the
// button silently breaks the link.
void FirstOpen::on_butInfoDescr_clicked()
{
    box(tr("Information"),
        tr("Cet encadré est destiné aux laboratoires.") + QLatin1Char('\n')
            + tr("Vous pouvez y communiquer des informations sur votre société (site internet, descriptif de votre "
                 "activité, certifications ...).")
            + QLatin1Char('\n') + tr("Ces informations seront visibles par les dentistes.") + QLatin1Char('\n')
            + tr("Ce descriptif sera présent en complément de votre nom sur la carte de géolocalisation."));
}

void FirstOpen::on_butInfoWeb_clicked()
{
    box(tr("Information"),
        tr("Précisez ici le lien vers votre page internet.") + QLatin1Char('\n')
            + tr("Les dentistes verront cette page lorsqu'ils rechercheront un laboratoire depuis l'onglet "
                 "'recherche Cloud'."));
}
