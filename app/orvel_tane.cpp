#include "app/orvel_tane.h"
#include "ui_orvel_tane.h"

#include "app/fonts.h"
#include "app/localdbserver.h"
#include "app/startsplash.h"
#include "app/startupshadeguides.h"
#include "cloud/cloudexchange.h"
#include "cloud/notificationoutbox.h"
#include "core/buildinfo.h"
#include "core/config.h"
#include "core/constants.h"
#include "core/logtext.h"
#include "core/ownevents.h"
#include "core/threadpool.h"
#include "devices/mobileappserver.h"
#include "devices/mobilelinkthread.h"
#include "devices/ui/usb_prompts.h"
#include "devices/usb_device.h"
#include "devices/wifi_device.h"
#include "dispatch/ui/printer.h"
#include "editor/ui/fiche.h"
#include "store/cloudroad.h"
#include "store/dbsettings.h"
#include "store/localserver.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/darkstyle.h"
#include "widgets/dialogseams.h"
#include "widgets/flowlayout.h"
#include "widgets/loadingbar.h"
#include "widgets/messenger.h"
#include "widgets/noticebox.h"
#include "widgets/openframes.h"
#include "widgets/qmessageboxx.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QSqlDatabase>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace
{
// The release number, also the bound of the change log read from the cloud.
constexpr double SoftwareVersion = CommercialVersion;
// The close's wait for a local write of a pool task under way.
constexpr int LocalWriteGraceMs = 1000;
} // namespace

namespace
{
// The settings written at every start and on a first start.
const QString KeyVersion = KvConfig::name(KvConfig::Key::Version);
const QString KeyDateInstall = KvConfig::name(KvConfig::Key::DateInstall);
const QString KeyInstallPath = KvConfig::name(KvConfig::Key::InstallPath);
} // namespace

QString Orvel_Tane::versionText()
{
    return QString::number(SoftwareVersion, 'g', 6);
}

QString Orvel_Tane::databaseArchivePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/BDD.zip");
}

Orvel_Tane::Orvel_Tane(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::Orvel_Tane)
{
    hide();
    setAcceptDrops(true);

    const QString baseDir = DocumentsBaseDir();
    makeDataFolderPrivate(baseDir);

    qDebug().noquote() << "Compilation time:" << __DATE__ << __TIME__;
    qDebug().noquote() << "Internal version:" << InternalVersion;
    qDebug().noquote() << "Additional informations:" << OsName;

    QCoreApplication::setOrganizationName(QStringLiteral("Norva"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("norva.example"));
    QCoreApplication::setApplicationName(QStringLiteral("KELVORANTE"));

    // Something is on screen from the first moment: the splash says what the
    // start waits for until the user page shows.
    mSplash = new StartSplash(this);
    // Closing the splash closes the program, once the window can take it.
    connect(mSplash, &StartSplash::closeRequested, this, [this] {
        if (constructed)
            close();
        else
            closeAskedOnSplash = true;
    });
    mSplash->showMessage(tr("Démarrage de la base de données locale…"));

    // The server first: it comes up while the settings, the fonts and the
    // form are made; the database connection made next needs it.
    mProcess = new QProcess;
    dbPath = baseDir + QStringLiteral("BDD");
    // A folder whose socket the driver would not reach is left untouched.
    if (acceptSocketPath()) {
        prepareDatabaseFolder();
        startOwnDatabaseServer();
    }

    mSettings = KvConfig::openSettings().release();
    applyFontsAndPalette();
    ui->setupUi(this);
    // The dark look, kept in one place for every window.
    ui->scroll_user_select->setStyleSheet(darkPanelStyle() + QStringLiteral("QScrollArea{border: 1px solid white;}"));
    ui->searchCours->setStyleSheet(darkMenuStyle());
    ui->searchtermine->setStyleSheet(darkMenuStyle());
    if (const QString failure = waitForDatabaseServer(); !failure.isEmpty()) {
        // Nothing written: the settings and the database stay as they were.
        tellFatalError(failure);
        shutdown();
        return;
    }
    writeStartSettings();

    // The components in their order; those of later work join here as they come.
    mMessenger = new messenger(this);
    mSqlTools = new SQL_tools;
    mSociete = new societe(mSqlTools);
    mUtilisateur = new utilisateur(mSqlTools);
    mPrinter = new printer;
    mUsbDevice = new usb_device(mSqlTools, nullptr);
    mWifiDevice = new wifi_device(mSqlTools);
    if (!mWifiDevice->isServerListening()) {
        // Another program holds the camera's port: this copy cannot take
        // camera answers. The person is told which setting to change, then
        // everything stops and the process ends with a failure code.
        qDebug() << "Server didn't start; exit";
        tellBusyDataPort(mWifiDevice->dataPort());
        mExitCode = ExitBusyCameraPort;
        shutdown();
        return;
    }
    buildSettingsDialog();
    startWatchDog();
    mLoading = new LoadingBar(this, mMessenger);
    mLoadingBar = mLoading->bar();
    mMobileLink = new MobileLinkThread;
    userLayout = new QVBoxLayout(ui->scrollAreaWidgetContents);
    ficheLayout = new FlowLayout(ui->scrollAreaWidgetContentscours, -1, -1, -1);

    ui->principalWidget->hide();
    ui->UserWidget->hide();

    mLoading->listenTo(mSqlTools->progress());
    // What the components have to tell the person, and the folders they ask
    // to open, are shown here on the GUI thread.
    qRegisterMetaType<Notice>();
    connect(mSqlTools, &SQL_tools::notice, this, &showNotice);
    connect(mSociete, &societe::notice, this, &showNotice);
    // A laboratory's mail that its server refuses for good, while it does.
    connect(NotificationOutbox::teller(), &NotificationOutbox::Teller::told, mMessenger,
        [this](const QString& text) { mMessenger->addMessageWarning(text, messenger::MajMessages); });
    connect(
        NotificationOutbox::teller(), &NotificationOutbox::Teller::withdrawn, mMessenger, &messenger::deleteMessage);
    connect(mSqlTools, &SQL_tools::openUrlRequested, this, [](const QUrl& url) { DialogSeams::openUrl(url); });
    connect(ui->butAddUser, &QPushButton::clicked, this, &Orvel_Tane::addUser);
    connectSettingsDialog();
    connectDevices();
    // Transfers end on pool threads.
    connect(mSqlTools, &SQL_tools::ficheloadingStart, this, &Orvel_Tane::ficheLoadingStart, Qt::QueuedConnection);
    connect(mSqlTools, &SQL_tools::ficheloadingStop, this, &Orvel_Tane::ficheLoadingFinished, Qt::QueuedConnection);
    connect(mSqlTools, &SQL_tools::archiveFiche, this, &Orvel_Tane::archiveBeforeDelete);
    connect(ui->searchtermine, &QLineEdit::textChanged, this, &Orvel_Tane::buildArchiveListe);
    connect(ui->offshore_import, &QAbstractButton::clicked, this, &Orvel_Tane::offshore_import);
    connect(ui->offshore_export, &QAbstractButton::clicked, this, &Orvel_Tane::offshore_export);
    connect(ui->qpbCompareFiles, &QAbstractButton::clicked, this, &Orvel_Tane::onCompareFilesClicked);
    openComparison = [this](QList<uint> ids) { openComparisonWindow(std::move(ids)); };
    runCameraPicker = [this](uint idFiche) { runCameraPickerDialog(idFiche); };

    ui->verticalLayout_2->addWidget(mMessenger);
    buildHelpMenu();

    setAttribute(Qt::WA_DontShowOnScreen, true);
    QTimer::singleShot(0, this, &Orvel_Tane::ShowSocieteWidget);
    constructed = true;
}

Orvel_Tane::~Orvel_Tane()
{
    // Normally the close handling has run; a window deleted without it still
    // stops its server.
    shutdown();
}

void Orvel_Tane::tellBusyDataPort(quint16 port)
{
    qWarning().noquote() << "OTN : camera data port" << port << "busy, ending";
    qmessageboxx box;
    box.setWindowTitle(tr("Erreur"));
    box.setText(tr("Le port %1, sur lequel la caméra Wi-Fi envoie ses données, est déjà utilisé par un autre "
                   "programme.\nLe logiciel va se fermer.\n\nPour utiliser un autre port, changez la valeur "
                   "dataPort de la section [Wifi] du fichier de réglages :\n%2")
                    .arg(port)
                    .arg(QDir::toNativeSeparators(mSettings->fileName())));
    box.exec();
}

void Orvel_Tane::writeStartSettings()
{
    mSettings->setValue(KeyVersion, versionText());
    if (mSettings->value(KeyDateInstall).toString().isEmpty())
        mSettings->setValue(KeyDateInstall, QDate::currentDate().toString(DateFormat));
    if (mSettings->value(KeyInstallPath).toString().isEmpty())
        mSettings->setValue(KeyInstallPath, QCoreApplication::applicationDirPath());
    mSettings->sync();
    qDebug().noquote() << "Register : " << logExcerpt(mSettings->value(KeyInstallPath).toString(), MaxLoggedTextChars);
    qDebug().noquote() << "Register : " << logExcerpt(mSettings->value(KeyVersion).toString(), MaxLoggedTextChars);
    qDebug().noquote() << "Register : " << logExcerpt(mSettings->value(KeyDateInstall).toString(), MaxLoggedTextChars);
}

void Orvel_Tane::prepareDatabaseFolder()
{
    const int installed = readInstalledDbVersion(dbPath);
    qDebug() << "Installed DB version :" << installed;
    switch (chooseDbFolderAction(dbPath, installed)) {
    case DbFolderAction::Keep:
        // A folder unpacked by an earlier version gets this version's launchers.
        if (QFileInfo::exists(dbPath + QStringLiteral("/bin/mysqld")))
            refreshDatabaseLaunchers(databaseArchivePath(), DocumentsBaseDir());
        break;
    case DbFolderAction::Unpack:
        unpackDatabaseArchive(databaseArchivePath(), DocumentsBaseDir());
        break;
    case DbFolderAction::Damaged:
        // A database is there but its version is unknown: never unpack over it.
        qWarning() << "DB version file damaged or unreadable, database folder left as it is";
        dbFolderDamaged = true;
        break;
    }
}

bool Orvel_Tane::acceptSocketPath()
{
    const QString socket = localDbSocketPath(dbPath);
    switch (DbSettings::socketPathProblem(socket)) {
    case DbSettings::SocketPathProblem::TooLong:
        // The client library would cut the path and connect elsewhere.
        qWarning().noquote() << "OTN : local database socket path too long (" << QFile::encodeName(socket).size()
                             << "bytes, at most 107), ending:" << logExcerpt(socket, MaxLoggedTextChars);
        socketPathRefusal = tr("Le chemin du dossier de données est trop long pour la base de données locale :\n%1\n"
                               "Le logiciel va se fermer. Veuillez vous reporter au manuel d'utilisation.")
                                .arg(QDir::toNativeSeparators(dbPath));
        return false;
    case DbSettings::SocketPathProblem::DriverText:
        // The driver splits its options at ";" and simplifies white space: it
        // would connect to another path.
        qWarning().noquote() << "OTN : local database socket path holds \";\" or white space the driver changes, "
                                "ending:"
                             << logExcerpt(socket, MaxLoggedTextChars);
        socketPathRefusal = tr("Le chemin du dossier de données contient « ; » ou des blancs que la base de données "
                               "locale ne peut pas utiliser (seules les espaces simples le peuvent) :\n%1\n"
                               "Le logiciel va se fermer. Veuillez vous reporter au manuel d'utilisation.")
                                .arg(QDir::toNativeSeparators(dbPath));
        return false;
    case DbSettings::SocketPathProblem::None:
        break;
    }
    return true;
}

void Orvel_Tane::startOwnDatabaseServer()
{
    const QString socket = localDbSocketPath(dbPath);
    if (!QFileInfo::exists(dbPath + QStringLiteral("/bin/mysqld"))) {
        // No server of its own: the database check after start-up reports it.
        launchLocalDbServer(*mProcess, dbPath);
        return;
    }
    // Every connection of this process to its server goes through its socket.
    DbSettings::useLocalSocket(socket);
    launchOwnLocalDbServer(*mProcess, dbPath);
    // Only this folder's server is taken; a lost one is started again once.
    KvLocalServer::setExpectedDataDir(dbPath + QStringLiteral("/data"));
    const QString folder = dbPath;
    KvLocalServer::setRestarter([folder] { return restartLocalDbServer(folder); });
    QPointer<Orvel_Tane> window(this);
    KvLocalServer::setFailureHandler([window] {
        QMetaObject::invokeMethod(
            qApp,
            [window] {
                if (window)
                    window->closeAfterLostServer();
            },
            Qt::QueuedConnection);
    });
}

void Orvel_Tane::closeAfterLostServer()
{
    if (stopped)
        return;
    qWarning() << "OTN : the local database server is lost, closing";
    if (!lostServerTold) {
        lostServerTold = true;
        tellFatalError(tr("La base de données locale ne répond plus.\nLe logiciel va se fermer."));
    }
    // A busy window refuses the close: asked again until it takes it.
    if (!stopped && !close())
        QTimer::singleShot(250, this, &Orvel_Tane::closeAfterLostServer);
}

void Orvel_Tane::tellFatalError(const QString& text)
{
    // Set first: a close that ends the box's loop ends the process with it.
    mExitCode = ExitFailure;
    qmessageboxx box;
    box.setWindowTitle(tr("Erreur"));
    box.setText(text);
    box.exec();
}

namespace
{
// The start's box when the server says why it could not start or be used.
QString dbServerCauseText(DbServerCause cause, const QString& dbPath)
{
    const QString folder = QDir::toNativeSeparators(dbPath);
    switch (cause) {
    case DbServerCause::ThreadsOrProcesses:
        return QCoreApplication::translate("Orvel_Tane",
            "La base de données locale n'a pas pu démarrer ses fils d'exécution : le système refuse d'en créer "
            "de nouveaux (limite de processus de la session atteinte).\nLe logiciel va se fermer. Fermez des "
            "programmes ou relevez cette limite, puis relancez-le.");
    case DbServerCause::Memory:
        return QCoreApplication::translate("Orvel_Tane",
            "La base de données locale n'a pas pu démarrer : la mémoire manque.\nLe logiciel va se fermer. "
            "Fermez des programmes, puis relancez-le.");
    case DbServerCause::SocketInUse:
        return QCoreApplication::translate("Orvel_Tane",
            "La base de données locale n'a pas pu démarrer : sa connexion dans le dossier %1 est déjà prise "
            "par un autre programme.\nLe logiciel va se fermer.")
            .arg(folder);
    case DbServerCause::DiskFull:
        return QCoreApplication::translate("Orvel_Tane",
            "La base de données locale n'a pas pu démarrer : le disque du dossier %1 est plein.\nLe logiciel va "
            "se fermer. Libérez de la place, puis relancez-le.")
            .arg(folder);
    case DbServerCause::None:
        break;
    }
    return QString();
}
} // namespace

QString Orvel_Tane::waitForDatabaseServer()
{
    if (!socketPathRefusal.isEmpty())
        return socketPathRefusal;
    const bool ready = waitForLocalDbServer(*mProcess, dbPath);
    qDebug() << "Local DB server ready :" << ready;
    // A server that says why it did not come up is named by that cause;
    // otherwise the database check after start-up reports it.
    if (!ready) {
        const DbServerCause cause = localDbServerFailureCause(*mProcess, dbPath);
        if (cause != DbServerCause::None)
            qWarning() << "OTN : local database server not started, cause" << int(cause) << ", ending";
        return dbServerCauseText(cause, dbPath);
    }
    // The folder's own server: its account takes this installation's password.
    if (!QFileInfo::exists(dbPath + QStringLiteral("/bin/mysqld")))
        return QString();
    QString why;
    const bool secured = secureLocalDbAccount(dbPath, &why);
    qDebug() << "Local DB account secured :" << secured;
    if (secured)
        return QString();
    const DbServerCause cause = localDbServerFailureCause(*mProcess, dbPath, why);
    qWarning() << "OTN : local database account not protected, cause" << int(cause) << ", ending";
    if (cause != DbServerCause::None)
        return dbServerCauseText(cause, dbPath);
    return tr("Le compte de la base de données locale n'a pas pu être protégé.\n"
              "Le logiciel va se fermer. Veuillez vous reporter au manuel d'utilisation.");
}

void Orvel_Tane::applyFontsAndPalette()
{
    registerEmbeddedFonts();
    QApplication::setFont(QFont(QStringLiteral("Gotham"), 10));
    QPalette palette = QApplication::palette();
    palette.setBrush(QPalette::Disabled, QPalette::Text, QBrush(QColor(128, 128, 128)));
    palette.setBrush(QPalette::Disabled, QPalette::Light, QBrush(QColor(0, 0, 0, 0)));
    QApplication::setPalette(palette);
}

QString Orvel_Tane::helpLanguageSuffix(const QString& localeName)
{
    const QString language = localeName.section(QLatin1Char('_'), 0, 0);
    if (language == QLatin1String("fr"))
        return QString();
    if (language == QLatin1String("es") || language == QLatin1String("ca"))
        return QStringLiteral("?lang=es");
    return QStringLiteral("?lang=en");
}

void Orvel_Tane::buildHelpMenu()
{
    helpSuffix = helpLanguageSuffix(QLocale::system().name());
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("helpMenu"));
    const double version = mSettings->value(KeyVersion).toDouble();
    for (const QString& text : { tr("FAQ"), tr("Tutoriels"),
             tr("Version logicielle : ") + QString::number(version, 'f', 3), tr("Notifications") })
        menu->addAction(new QAction(text, this));
    connectHelpMenu(menu);
    ui->qtbHelp->setMenu(menu);
}

void Orvel_Tane::ShowSocieteWidget()
{
    if (stopped)
        return;
    if (closeAskedOnSplash) {
        close();
        return;
    }
    setAttribute(Qt::WA_DontShowOnScreen, false);
    hide();
    const QString version = mSettings->value(KeyVersion).toString();

    if (dbFolderDamaged) {
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(tr("Le fichier de version de la base de données est illisible ou endommagé.\n"
                       "La base de données existante n'a pas été remplacée."));
        box.exec();
        // A close asked while the box was up has stopped everything.
        if (stopped)
            return;
    }

    if (!mSqlTools->isLocalOpen()) {
        qWarning() << "OTN : local database not open, ending";
        tellFatalError(tr("Erreur d'initialisation.\nLe logiciel va se fermer. Veuillez vous reporter au manuel "
                          "d'utilisation."));
        close();
        return;
    }
    // A table file missing or damaged would show as an empty list.
    QStringList unreadable;
    {
        QSqlDatabase local = mSqlTools->localDatabase();
        unreadable = KvLocalServer::unreadableTables(local);
    }
    if (!unreadable.isEmpty()) {
        qWarning().noquote() << "OTN : unreadable local tables:"
                             << logExcerpt(unreadable.join(QStringLiteral(", ")), MaxLoggedTextChars);
        tellFatalError(tr("La base de données locale est endommagée : les tables %1 ne peuvent pas être lues.\n"
                          "Le logiciel va se fermer. Veuillez vous reporter au manuel d'utilisation.")
                           .arg(unreadable.join(QStringLiteral(", "))));
        close();
        return;
    }

    bool companyRecorded = mSqlTools->countSocietes() != 0;
    if (companyRecorded) {
        mSociete->connectSociete();
        qDebug() << " Societe connected  idCloud = " << mSociete->idCloud;
        qDebug().noquote() << "OTN : company" << logExcerpt(mSociete->nom);
        startMobileAppServer();
    } else {
        // First run: the company is created or restored, or the program ends.
        if (!runFirstRunDialogs(version)) {
            close();
            return;
        }
        companyRecorded = mSqlTools->countSocietes() != 0;
        // The dialogs have loaded the new company: the phones find it now.
        if (companyRecorded)
            startMobileAppServer();
    }

    mSociete->setVersion(version.isEmpty() ? 0.0f : version.toFloat());
    // The company's registration and synchronisation, the update check and
    // the shade-guide update: waited for a short while, the rest taken in
    // behind the user page.
    startStartupCloudWork(companyRecorded);
    waitForStartupCloud();
    // A close asked meanwhile is served once this has returned.
    if (stopped || closeAskedAgain)
        return;

    ShowUserSelectionWidget();
    KvEvents::runPending();
    if (stopped || closeAskedAgain)
        return;
    show();
    mSplash->close();
    qDebug() << "OTN : Main window shown";
}

void Orvel_Tane::startMobileAppServer()
{
    if (!mMobileLink->start(mSociete->nom))
        phonePortBusy(mMobileLink->transferPort());
}

MobileAppServer* Orvel_Tane::mobileAppServer() const
{
    return mMobileLink ? mMobileLink->server() : nullptr;
}

bool Orvel_Tane::event(QEvent* event)
{
    if (stopped && event->type() == QEvent::MetaCall)
        return true;
    return QMainWindow::event(event);
}

void Orvel_Tane::closeEvent(QCloseEvent* event)
{
    if (stopped) {
        event->accept();
        return;
    }
    // A road waiting on the cloud holds nothing: its wait ends now and its
    // call is left to end on its own.
    CloudRoad::abandonAll();
    // The start's wait for the cloud holds nothing either: the start stops
    // there and the close comes once it has returned.
    if (startupCloudLoop)
        startupCloudLoop->quit();
    // An archive waiting for its step states nothing the close lets happen:
    // a step that lands later keeps its case here, and the next start's
    // refresh writes its archive.
    ArchiveCopy::cancelAllAndWait();
    // Whatever road led here, no window is deleted under one of its own
    // loops, nor under code that lets events run (KvEvents): the innermost
    // loop ends first, the close comes after, never inside it.
    if (constructed && loopsRunning()) {
        event->ignore();
        putOffWhileLoopsRun(closeAskedAgain, [this] { close(); });
        return;
    }
    // The splash runs events while the constructor works: a close asked then
    // waits for the window to be whole.
    if (!constructed) {
        event->ignore();
        return;
    }
    // The window off or its bar shown: a function beneath still works with
    // them (a camera's transfer, a box and its road) and gives them back on
    // its way out; the close is asked again until it is served.
    // The login's cloud wait holds nothing: its calls are not waited for.
    if (!isEnabled() || (mLoading->isLoading() && !loginWaiting)) {
        event->ignore();
        putOffWhileLoopsRun(closeAskedAgain, [this] { close(); });
        return;
    }
    // The ships and finishes under way keep their cloud statements but make
    // no local write from now on; one under way (a single statement) ends
    // first. They are not waited for: the other transfers are.
    CloudExchange::giveUpLocalWrites(mSqlTools, LocalWriteGraceMs);
    const auto transfersWaitedFor = [this] {
        QList<uint> waited = downloadingFiches;
        for (uint id : CloudExchange::transitionsRunning(mSqlTools))
            waited.removeOne(id);
        return waited;
    };
    if (!transfersWaitedFor().isEmpty()) {
        KvProgress* bar = progress();
        emit bar->loadingStart();
        emit bar->loadingText(tr("Fermeture en cours. Patientez..."));
        while (!transfersWaitedFor().isEmpty()) {
            KvEvents::runPending();
            QThread::msleep(100);
            emit bar->loadingInc(1);
        }
        emit bar->loadingStop();
        if (loopsRunning()) {
            event->ignore();
            putOffWhileLoopsRun(closeAskedAgain, [this] { close(); });
            return;
        }
    }
    if (storePhoneSetsBeforeTheEnd() && loopsRunning()) {
        event->ignore();
        putOffWhileLoopsRun(closeAskedAgain, [this] { close(); });
        return;
    }
    shutdown();
    // The event loop ends and the top level returns the exit code: 0, or the
    // failure that ended the program.
    event->accept();
    QCoreApplication::exit(mExitCode);
}

void Orvel_Tane::on_but_principal_quit_released()
{
    // The user and the editors go: no window's function is left waiting in a
    // loop over them. The innermost loop ends first, the logout comes after.
    if (loopsRunning()) {
        putOffWhileLoopsRun(logoutAskedAgain, [this] { on_but_principal_quit_released(); });
        return;
    }
    endSession();
    // Unlike the start-up's user page, no user creation opens here.
    buildUserList();
}

void Orvel_Tane::shutdown()
{
    if (stopped)
        return;
    // The records that every window uses go now: in the test build, a
    // function that still waits in a loop stops the program here.
    OpenFrames::checkNoneOpen("Orvel_Tane's records");
    stopped = true;
    if (mSplash)
        mSplash->close();
    // Nothing that uses the company and user records may outlive them.
    stopWatchDog();
    watchDogThread.quit();
    watchDogThread.wait();
    // The comparison windows show the company's guides from the database.
    const QList<QPointer<QWidget>> comparisons = comparisonWindows;
    comparisonWindows.clear();
    for (const QPointer<QWidget>& comparison : comparisons)
        delete comparison.data();
    // The editors use the company and user records: they go first.
    releaseEditors();
    releaseSettingsDialog();
    // A registration left running (the first run closed during its wait)
    // still holds the company: it goes once the pools are idle, and the close
    // does not wait for the cloud.
    kvDeleteOncePoolIdle(mSociete);
    mSociete = nullptr;
    delete mUtilisateur;
    mUtilisateur = nullptr;
    delete mPrinter;
    mPrinter = nullptr;
    delete ui;
    ui = nullptr;
    delete mSettings;
    mSettings = nullptr;
    if (mMobileLink) {
        delete mMobileLink;
        mMobileLink = nullptr;
    }
    // The links hold the camera ports: a window made after this one takes them again.
    delete mWifiDevice;
    mWifiDevice = nullptr;
    delete mUsbDevice;
    mUsbDevice = nullptr;
    delete mDevicePrompts;
    mDevicePrompts = nullptr;
    KvLocalServer::reset();
    if (mProcess->state() != QProcess::NotRunning || runningFolderServerPid(dbPath) != 0) {
        const bool clean = stopLocalDbServer(*mProcess, dbPath);
        qDebug() << "Local DB server stopped cleanly :" << clean;
    }
    // The cloud calls left running are not waited for: they work on copies
    // and connections of their own, and the database object they use goes
    // once the pool has no task left.
    if (mSqlTools) {
        mSqlTools->releaseConnections();
        kvDeleteOncePoolIdle(mSqlTools);
    }
    mSqlTools = nullptr;
    delete mProcess;
    mProcess = nullptr;
}

void Orvel_Tane::connectDevices()
{
    mDevicePrompts = new DevicePromptsUi;
    mUsbDevice->setPrompter(mDevicePrompts);
    mWifiDevice->setPrompter(mDevicePrompts);
    LoadingBar* bar = mLoading;
    connect(mUsbDevice, &usb_device::loadingStart, bar, &LoadingBar::loadingStart);
    connect(mUsbDevice, &usb_device::loadingInc, bar, &LoadingBar::loadingInc);
    connect(mUsbDevice, &usb_device::loadingSet, bar, &LoadingBar::loadingSet);
    connect(mUsbDevice, &usb_device::loadingText, bar, &LoadingBar::loadingText);
    connect(mUsbDevice, &usb_device::loadingStop, bar, &LoadingBar::loadingStop);
    connect(mUsbDevice, &usb_device::build_fiche_list, this, &Orvel_Tane::build_fiche_list, Qt::DirectConnection);
    connect(mUsbDevice, &usb_device::setUiActive, this, &Orvel_Tane::setUiActive);
    connect(mUsbDevice, &usb_device::setUiInactive, this, &Orvel_Tane::setUiInactive);
    connect(mUsbDevice, &usb_device::reloadFicheApresAjoutProthese, this, &Orvel_Tane::reloadFicheApresAjoutProthese);
    connect(mWifiDevice, &wifi_device::loadingStart, bar, &LoadingBar::loadingStart);
    connect(mWifiDevice, &wifi_device::loadingInc, bar, &LoadingBar::loadingInc);
    connect(mWifiDevice, &wifi_device::loadingSet, bar, &LoadingBar::loadingSet);
    connect(mWifiDevice, &wifi_device::loadingText, bar, &LoadingBar::loadingText);
    connect(mWifiDevice, &wifi_device::loadingStop, bar, &LoadingBar::loadingStop);
    connect(mWifiDevice, &wifi_device::build_fiche_list, this, &Orvel_Tane::build_fiche_list, Qt::DirectConnection);
    connect(mWifiDevice, &wifi_device::setUiActive, this, &Orvel_Tane::setUiActive);
    connect(mWifiDevice, &wifi_device::setUiInactive, this, &Orvel_Tane::setUiInactive);
    connect(mWifiDevice, &wifi_device::reloadFicheApresAjoutProthese, this, &Orvel_Tane::reloadFicheApresAjoutProthese);
    connect(mWifiDevice, &wifi_device::MessTransferError, this, &Orvel_Tane::MessTransferError);
    connect(mMobileLink->server(), &MobileAppServer::libraryFull, this, &Orvel_Tane::phoneLibraryFull);
    connect(mMobileLink->server(), &MobileAppServer::setStored, this, &Orvel_Tane::phoneSetStored);
}

KvProgress* Orvel_Tane::progress() const
{
    return mSqlTools->progress();
}

Orvel_Tane::WindowOff::WindowOff(Orvel_Tane* window)
    : m_window(window)
{
    if (!window->stopped)
        window->setUiInactive();
}

Orvel_Tane::WindowOff::~WindowOff()
{
    if (m_window && !m_window->stopped)
        m_window->setUiActive();
}

void Orvel_Tane::setUiActive()
{
    mLoading->setUiActive();
}

void Orvel_Tane::setUiInactive()
{
    mLoading->setUiInactive();
}

void Orvel_Tane::MessTransferError(QString mess)
{
    mLoading->MessTransferError(std::move(mess));
}
