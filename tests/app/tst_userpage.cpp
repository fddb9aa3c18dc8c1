// The user page of the real main window on a real database: users listed and
// added, the user limit, and logging in with and without the cloud.
#include "app/orvel_tane.h"
#include "tests/app/apptestutil.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/support/cloudrelay.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/logcapture.h"
#include "tests/support/shownastyped.h"
#include "tests/support/testhttpserver.h"
#include "widgets/dialogseams.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include "store/dbsettings.h"
#include "store/societe.h"
#include "store/sql_tools.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <optional>

using namespace MainWindowFixture;

// When, since it was made, something (a top-level window, not one kept off
// screen) first showed, and the longest time with nothing on screen after
// that; from the Show and Hide events of every top-level widget.
class ScreenWatch : public QObject
{
public:
    ScreenWatch()
    {
        clock.start();
        qApp->installEventFilter(this);
    }
    ~ScreenWatch() override { qApp->removeEventFilter(this); }

    // The gap still open counts up to now.
    qint64 longestGap() const
    {
        qint64 longest = m_longestGap;
        if (m_firstShown >= 0 && m_gapSince >= 0)
            longest = qMax(longest, clock.elapsed() - m_gapSince);
        return longest;
    }
    qint64 firstShown() const { return m_firstShown; }

    QElapsedTimer clock;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || !widget->isWindow())
            return false;
        bool onScreen = false;
        for (QWidget* top : QApplication::topLevelWidgets())
            onScreen = onScreen || (top->isVisible() && !top->testAttribute(Qt::WA_DontShowOnScreen));
        const qint64 now = clock.elapsed();
        if (onScreen) {
            if (m_firstShown < 0)
                m_firstShown = now;
            if (m_gapSince >= 0)
                m_longestGap = qMax(m_longestGap, now - m_gapSince);
            m_gapSince = -1;
        } else if (m_firstShown >= 0 && m_gapSince < 0) {
            m_gapSince = now;
        }
        return false;
    }

private:
    qint64 m_firstShown = -1;
    qint64 m_gapSince = -1;
    qint64 m_longestGap = 0;
};

// Relays each connection to the cloud server once delayMs has passed: a cloud
// that answers, but late.
class LateCloud : public QObject
{
public:
    LateCloud(quint16 target, int delayMs)
        : m_target(target)
        , m_delayMs(delayMs)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] { relayPending(); });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    void relayPending()
    {
        while (QTcpSocket* in = m_server.nextPendingConnection()) {
            QTimer::singleShot(m_delayMs, in, [this, in] {
                auto* out = new QTcpSocket(in);
                connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
                connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
                connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
                out->connectToHost(QHostAddress::LocalHost, m_target);
                out->write(in->readAll());
            });
        }
    }

    QTcpServer m_server;
    quint16 m_target;
    int m_delayMs;
};

// What the connectivity test's web address does.
enum Web { WebRefused, WebSilent, WebAnswers };

const QString OfflineNotice = QStringLiteral("Le cloud n'a pas pu être joint : les fiches affichées sont celles de "
                                             "cet ordinateur. Il sera de nouveau essayé à la prochaine actualisation.");

class TestUserPage : public QObject
{
    Q_OBJECT
private:
    static int localUsers() { return value(QStringLiteral("SELECT COUNT(*) FROM utilisateur")).toInt(); }
    // The texts of the banner's notices.
    static QStringList bannerTexts(Orvel_Tane& window)
    {
        QStringList texts;
        for (ScrollText* text : window.findChild<messenger*>()->findChildren<ScrollText*>())
            texts << text->text();
        return texts;
    }
    // A company on the cloud and its user with a cloud row named "Ancien";
    // the local user's id.
    static uint addCloudUser()
    {
        if (!addCompany(true))
            return 0;
        if (!TestDbServer::execCloud(
                QStringLiteral("INSERT INTO utilisateur (nom, prenom, idSocieteCloud) VALUES ('Ancien', 'Nom', %1)")
                    .arg(companyCloudId())))
            return 0;
        const uint idCloudUser
            = value(QStringLiteral("SELECT MAX(idUtilisateurCloud) FROM utilisateur"), true).toUInt();
        return addUser(QStringLiteral("Dupont"), QStringLiteral("Anne"), QString(), idCloudUser);
    }
    static QString cloudUserName() { return value(QStringLiteral("SELECT nom FROM utilisateur"), true).toString(); }
    static uint nbUtil() { return value(QStringLiteral("SELECT nb_util FROM societe")).toUInt(); }

private slots:
    void initTestCase() { QVERIFY(setUpServer()); }

    void init() { QVERIFY(resetServer()); }

    void noUserOpensTheDialogAtOnce()
    {
        QVERIFY(addCompany(false));
        AddUserDialogs dialogs; // nothing queued: the dialog is cancelled
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);
        QCOMPARE(dialogs.shown, 1);
        QVERIFY(userButtons(*window).isEmpty());
        QVERIFY(window->findChild<QPushButton*>(QStringLiteral("butAddUser"))->isVisible());
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("label_societe_name"))->text(), CompanyName);
        QCOMPARE(localUsers(), 0);
        QVERIFY(answers.boxes.isEmpty());
    }

    void firstUserAddedFromTheStart()
    {
        QVERIFY(addCompany(false));
        AddUserDialogs dialogs;
        dialogs.queue(1, QStringLiteral("Dupont"), QStringLiteral("Anne"));
        auto window = startWindow();
        QVERIFY(window);
        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(localUsers(), 1);
        QCOMPARE(nbUtil(), 1u);
        const QList<userButton*> buttons = userButtons(*window);
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("Dr. Dupont"));
        QCOMPARE(buttons.first()->description(), QStringLiteral(" Anne"));
        QCOMPARE(buttons.first()->id(), value(QStringLiteral("SELECT idUtilisateur FROM utilisateur")).toUInt());
        QCOMPARE(value(QStringLiteral("SELECT telephone FROM utilisateur")).toString(), QStringLiteral("Dr."));
    }

    void usersListedByCreationDate()
    {
        QVERIFY(addCompany(false));
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-10);
        const uint zoe = addUser(QStringLiteral("Zola"), QStringLiteral("Zoé"), QString(), 0, base);
        const uint anne
            = addUser(QStringLiteral("Adam"), QStringLiteral("Anne"), QStringLiteral("Pr."), 0, base.addDays(2));
        const uint marc = addUser(QStringLiteral("Morel"), QStringLiteral("Marc"), QString(), 0, base.addDays(1));
        AddUserDialogs dialogs;
        auto window = startWindow();
        QVERIFY(window);
        QCOMPARE(dialogs.shown, 0);
        const QList<userButton*> buttons = userButtons(*window);
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons.at(0)->id(), zoe);
        QCOMPARE(buttons.at(1)->id(), marc);
        QCOMPARE(buttons.at(2)->id(), anne);
        QCOMPARE(buttons.at(0)->text(), QStringLiteral("Zola"));
        QCOMPARE(buttons.at(2)->text(), QStringLiteral("Pr. Adam"));
        QCOMPARE(buttons.at(1)->description(), QStringLiteral(" Marc"));
        for (userButton* b : buttons) {
            QCOMPARE(b->height(), 100);
            QCOMPARE(b->iconSize(), QSize(50, 50));
        }
        // Stacked from the top of the page, not spread over it.
        const QLayout* layout = page(*window, "scrollAreaWidgetContents")->layout();
        QTRY_COMPARE(buttons.at(0)->y(), layout->contentsMargins().top());
        QCOMPARE(buttons.at(1)->y(), buttons.at(0)->geometry().bottom() + 1 + layout->spacing());
    }

    void addsUpToTheLimit()
    {
        QVERIFY(addCompany(false));
        for (int i = 0; i < 9; ++i)
            QVERIFY(addUser(QStringLiteral("Nom%1").arg(i), QStringLiteral("Prénom%1").arg(i)) != 0);
        AddUserDialogs dialogs;
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);
        auto* add = window->findChild<QPushButton*>(QStringLiteral("butAddUser"));

        dialogs.queue(0, QStringLiteral("Dixième"), QStringLiteral("Jeanne"));
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(localUsers(), 10);
        QCOMPARE(nbUtil(), 1u);
        QCOMPARE(userButtons(*window).size(), 10);
        QCOMPARE(userButtons(*window).last()->text(), QStringLiteral("Dixième"));
        QVERIFY(answers.boxes.isEmpty());

        // The eleventh: the box, and no dialog.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Information"));
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Le nombre maximum d'utilisateurs autorisé est atteint."));
        QCOMPARE(answers.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(localUsers(), 10);
    }

    void cancelledDialogAddsNothing()
    {
        QVERIFY(addCompany(false));
        QVERIFY(addUser(QStringLiteral("Dupont"), QStringLiteral("Anne")) != 0);
        AddUserDialogs dialogs;
        auto window = startWindow();
        QVERIFY(window);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("butAddUser")), Qt::LeftButton);
        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(localUsers(), 1);
        QCOMPARE(nbUtil(), 0u);
        QCOMPARE(userButtons(*window).size(), 1);
    }

    void failedInsertKeepsTheCount()
    {
        QVERIFY(addCompany(false));
        QVERIFY(addUser(QStringLiteral("Dupont"), QStringLiteral("Anne")) != 0);
        AddUserDialogs dialogs;
        auto window = startWindow();
        QVERIFY(window);
        QVERIFY(TestDbServer::execLocal(QStringLiteral("CREATE TRIGGER kv_refuse_user BEFORE INSERT ON utilisateur "
                                                       "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                                       "'refused'")));
        dialogs.queue(0, QStringLiteral("Martin"), QStringLiteral("Luc"));
        LogCapture log;
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("butAddUser")), Qt::LeftButton);
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TRIGGER kv_refuse_user")));
        QCOMPARE(dialogs.shown, 1);
        QVERIFY(log.contains(QStringLiteral("the new user could not be stored")));
        QCOMPARE(localUsers(), 1);
        QCOMPARE(nbUtil(), 0u);
        QCOMPARE(userButtons(*window).size(), 1);
    }

    // Rows: how the company row is missing when "Ajouter un utilisateur" is clicked.
    void noCompanyRowAddsNoUser_data()
    {
        QTest::addColumn<QString>("company");
        QTest::newRow("never recorded") << "none";
        QTest::newRow("gone since the start") << "deleted";
        QTest::newRow("two rows: none can be read") << "two";
    }

    void noCompanyRowAddsNoUser()
    {
        QFETCH(QString, company);
        if (company != QLatin1String("none")) {
            QVERIFY(addCompany(false));
            QVERIFY(addUser(QStringLiteral("Dupont"), QStringLiteral("Anne")) != 0);
        }
        const int usersBefore = localUsers();
        AddUserDialogs dialogs;
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);
        QCOMPARE(dialogs.shown, 0);
        if (company == QLatin1String("deleted"))
            QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM societe")));
        if (company == QLatin1String("two"))
            QVERIFY(TestDbServer::execLocal(
                QStringLiteral("INSERT INTO societe (nom, login, type, idCloud, nb_util, date) VALUES "
                               "('Autre', '0autre', '0', 0, 0, UTC_TIMESTAMP())")));

        dialogs.queue(1, QStringLiteral("Martin"), QStringLiteral("Luc"));
        LogCapture log;
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("butAddUser")), Qt::LeftButton);
        QCOMPARE(dialogs.shown, 0);
        QCOMPARE(localUsers(), usersBefore);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM utilisateur WHERE idSociete = 0")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COALESCE(SUM(nb_util), 0) FROM societe")).toInt(), 0);
        QVERIFY(log.contains(QStringLiteral("no user added")));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Information"));
        QCOMPARE(answers.boxes.first().icon, QMessageBox::Warning);
    }

    // Rows: the user's and the company's cloud state, and what the login gives.
    void login_data()
    {
        QTest::addColumn<bool>("companyOnCloud");
        QTest::addColumn<bool>("cloudReachable");
        QTest::addColumn<bool>("userHasCloudId");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("cloudUsers");
        QTest::newRow("cloud user, no company cloud: no cloud call") << false << false << true << true << 0;
        QTest::newRow("no cloud at all: refused") << false << false << false << false << 0;
        QTest::newRow("first login registers the user") << true << true << false << true << 1;
        QTest::newRow("registration impossible: refused") << true << false << false << false << 0;
        QTest::newRow("known user synchronised") << true << true << true << true << 1;
    }

    void login()
    {
        QFETCH(bool, companyOnCloud);
        QFETCH(bool, cloudReachable);
        QFETCH(bool, userHasCloudId);
        QFETCH(bool, loggedIn);
        QFETCH(int, cloudUsers);
        QVERIFY(addCompany(companyOnCloud));
        const uint idSocieteCloud = companyCloudId();
        uint idCloudUser = 0;
        if (userHasCloudId && companyOnCloud) {
            QVERIFY(TestDbServer::execCloud(
                QStringLiteral("INSERT INTO utilisateur (nom, prenom, idSocieteCloud) VALUES ('Ancien', 'Nom', %1)")
                    .arg(idSocieteCloud)));
            idCloudUser = value(QStringLiteral("SELECT MAX(idUtilisateurCloud) FROM utilisateur"), true).toUInt();
        } else if (userHasCloudId) {
            idCloudUser = 77;
        }
        if (!cloudReachable) {
            const int refused = AppTestUtil::freeLoopbackPort();
            QVERIFY(refused > 0);
            QSettings().setValue(DbSettings::KeyCloudPort, refused);
        }
        const uint id = addUser(QStringLiteral("Dupont"), QStringLiteral("Anne"), QString(), idCloudUser);

        AddUserDialogs dialogs;
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);
        LogCapture log;
        QVERIFY(clickUser(*window, id));

        QCOMPARE(page(*window, "principalWidget")->isVisible(), loggedIn);
        QCOMPARE(page(*window, "UserWidget")->isVisible(), !loggedIn);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM utilisateur"), true).toInt(), cloudUsers);
        if (loggedIn) {
            QVERIFY(answers.boxes.isEmpty());
            QVERIFY(log.contains(QStringLiteral("OTN : User connected name :   Dupont; surname :  Anne")));
            // An empty title: the label begins with a blank.
            QCOMPARE(
                window->findChild<QLabel*>(QStringLiteral("LabelUserName"))->text(), QStringLiteral(" Dupont Anne"));
            QCOMPARE(window->findChild<QTabWidget*>(QStringLiteral("fichewidget"))->currentIndex(), 0);
            const uint localCloudId = value(QStringLiteral("SELECT idCloud FROM utilisateur")).toUInt();
            QVERIFY(localCloudId != 0);
            if (companyOnCloud) {
                // The cloud row carries the local values.
                QCOMPARE(
                    value(QStringLiteral("SELECT nom FROM utilisateur WHERE idUtilisateurCloud = %1").arg(localCloudId),
                        true)
                        .toString(),
                    QStringLiteral("Dupont"));
                QCOMPARE(value(QStringLiteral("SELECT idSocieteCloud FROM utilisateur WHERE idUtilisateurCloud = %1")
                                   .arg(localCloudId),
                             true)
                             .toUInt(),
                    idSocieteCloud);
            }
        } else {
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur de connexion"));
            // A company without cloud id is told apart from an unreachable cloud.
            if (companyOnCloud)
                QVERIFY(
                    answers.boxes.first().text.startsWith(QStringLiteral("Connexion au service cloud impossible.")));
            else
                QVERIFY(answers.boxes.first().text.startsWith(
                    QStringLiteral("La société n'est pas encore enregistrée sur le cloud")));
            QVERIFY(log.contains(QStringLiteral("No user cloud id")));
            QCOMPARE(value(QStringLiteral("SELECT idCloud FROM utilisateur")).toUInt(), 0u);
            // Trying again later is possible.
            QVERIFY(clickUser(*window, id));
            QCOMPARE(answers.boxes.size(), 2);
        }
    }

    // Rows: the cloud row a registration cut after its insert left (none,
    // this user's, or one that another local user with the same names and
    // creation time already holds), and the cloud rows after the login.
    void loginAfterACutRegistration_data()
    {
        QTest::addColumn<bool>("rowLeft");
        QTest::addColumn<bool>("heldByAnother");
        QTest::addColumn<int>("cloudUsers");
        QTest::newRow("nothing left") << false << false << 1;
        QTest::newRow("row left by the cut call") << true << false << 1;
        QTest::newRow("row of another local user") << true << true << 2;
    }

    // The close came while the login's registration was in flight: the cloud
    // row was inserted, its id never written here. The next login takes that
    // row up instead of inserting a second one.
    void loginAfterACutRegistration()
    {
        QFETCH(bool, rowLeft);
        QFETCH(bool, heldByAnother);
        QFETCH(int, cloudUsers);
        QVERIFY(addCompany(true));
        const QDateTime created = QDateTime::fromString(QStringLiteral("2026-02-03 10:11:12"), Qt::ISODate);
        const uint id = addUser(QStringLiteral("Dupont"), QStringLiteral("Anne"), QString(), 0, created);
        QVERIFY(id != 0);
        uint left = 0;
        if (rowLeft) {
            QVERIFY(TestDbServer::execCloud(
                QStringLiteral("INSERT INTO utilisateur (nom, prenom, date_inscription, telephone, idSocieteCloud, "
                               "derniere_connection, derniere_modification) VALUES ('Dupont', 'Anne', "
                               "'2026-02-03 10:11:12', '', %1, NOW(), NOW())")
                    .arg(companyCloudId())));
            left = value(QStringLiteral("SELECT MAX(idUtilisateurCloud) FROM utilisateur"), true).toUInt();
            QVERIFY(left != 0);
        }
        if (heldByAnother)
            QVERIFY(addUser(QStringLiteral("Dupont"), QStringLiteral("Anne"), QString(), left, created) != 0);
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);
        QVERIFY(clickUser(*window, id));
        QVERIFY(page(*window, "principalWidget")->isVisible());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM utilisateur"), true).toInt(), cloudUsers);
        const uint taken = value(QStringLiteral("SELECT idCloud FROM utilisateur WHERE idUtilisateur = %1").arg(id)).toUInt();
        QVERIFY(taken != 0);
        QCOMPARE(taken == left, rowLeft && !heldByAnother);
        QVERIFY(answers.boxes.isEmpty());
    }

    // A company created while the cloud did not answer, whose cloud account
    // answers from the click on: the login registers it with its user count,
    // and its install reaches the cloud's log.
    void loginRegistersTheCompany()
    {
        QVERIFY(addCompany(false));
        const uint id = addUser(QStringLiteral("Dupont"), QStringLiteral("Anne"));
        QVERIFY(addUser(QStringLiteral("Morel"), QStringLiteral("Marc")) != 0);
        QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE societe SET nb_util = 2")));
        AddUserDialogs dialogs;
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);
        QCOMPARE(companyCloudId(), 0u);
        QVERIFY(TestDbServer::addCloudAccount(Login, Credential));
        QVERIFY(clickUser(*window, id));

        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.value(0).text));
        QVERIFY(page(*window, "principalWidget")->isVisible());
        const uint idCloud = companyCloudId();
        QVERIFY(idCloud != 0);
        const QString where = QStringLiteral(" FROM societe WHERE idSocieteCloud = %1").arg(idCloud);
        QCOMPARE(value(QStringLiteral("SELECT login") + where, true).toString(), Login);
        QCOMPARE(value(QStringLiteral("SELECT nb_util") + where, true).toUInt(), 2u);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM installLog WHERE login = %1 AND installType = 'install'")
                           .arg(quoted(Login)),
                     true)
                     .toInt(),
            1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM installLog"), true).toInt(), 1);
    }

    // Rows: how the cloud fails to answer from the click on (at the start it
    // refuses at once).
    void loginWithStalledCloud_data()
    {
        QTest::addColumn<bool>("silentListener");
        QTest::newRow("a listener that never speaks") << true;
        QTest::newRow("the company table locked") << false;
    }

    // The registration at the click on a user of a company not yet registered:
    // the window answers meanwhile, the registration is given up by its
    // deadline with the box, and once the cloud answers the registration left
    // running lands and the next click logs in.
    void loginWithStalledCloud()
    {
        QFETCH(bool, silentListener);
        QVERIFY(addCompany(false));
        const uint id = addUser(QStringLiteral("Dupont"), QStringLiteral("Anne"));
        const int port = AppTestUtil::freeLoopbackPort();
        QVERIFY(port > 0);
        if (silentListener)
            KvConfig::set(KvConfig::Key::CloudPort, port);
        AddUserDialogs dialogs;
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);

        QTcpServer silent;
        std::optional<CloudTableLock> lock;
        if (silentListener) {
            QVERIFY(silent.listen(QHostAddress::LocalHost, quint16(port)));
        } else {
            QVERIFY(TestDbServer::addCloudAccount(Login, Credential));
            lock.emplace(QStringLiteral("societe"));
            QVERIFY(lock->isLocked());
        }
        societe::setRegistrationDeadlineMs(1500);
        const auto deadline
            = qScopeGuard([] { societe::setRegistrationDeadlineMs(societe::DefaultRegistrationDeadlineMs); });
        bool fired = false;
        bool pageDisabled = false;
        QTimer::singleShot(0, [&] {
            fired = true;
            pageDisabled = !page(*window, "UserWidget")->isEnabled();
        });
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(clickUser(*window, id));
        const qint64 took = clock.elapsed();

        QVERIFY(fired);
        QVERIFY(pageDisabled);
        // The deadline, far below the cloud connection's time-outs.
        QVERIFY2(took < 6000, qPrintable(QString::number(took)));
        QVERIFY(log.contains(QStringLiteral("cloud registration given up")));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur de connexion"));
        QVERIFY(answers.boxes.first().text.startsWith(QStringLiteral("La société n'est pas encore enregistrée")));
        QVERIFY(page(*window, "UserWidget")->isVisible());
        QVERIFY(page(*window, "UserWidget")->isEnabled());
        QCOMPARE(companyCloudId(), 0u);

        if (silentListener) {
            // The registration left running ends as the line drops.
            silent.close();
            return;
        }
        QVERIFY(lock->unlock());
        QTRY_VERIFY_WITH_TIMEOUT(companyCloudId() != 0, 20000);
        QVERIFY(clickUser(*window, id));
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY(page(*window, "principalWidget")->isVisible());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM societe"), true).toInt(), 1);
    }

    // Rows: what the start has to do with the cloud.
    void startWithStalledCloud_data()
    {
        QTest::addColumn<int>("company");
        QTest::newRow("company on the cloud: synchronisation") << 1;
        QTest::newRow("company not registered yet: registration") << 0;
        QTest::newRow("first run") << -1;
    }

    // A cloud that takes connections and never answers: from the first
    // moment something is on screen (the splash, then the window), the user
    // page shows once the start's short deadline has passed, not after each
    // cloud call's own time-out, and the calls left running end behind it.
    void startWithStalledCloud()
    {
        QFETCH(int, company);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        KvConfig::set(KvConfig::Key::CloudPort, silent.serverPort());
        const auto standIn = Orvel_Tane::firstRunStandIn;
        const auto restore = qScopeGuard([standIn] {
            Orvel_Tane::firstRunStandIn = standIn;
            Orvel_Tane::startupCloudDeadlineMs = LongStartupCloudDeadlineMs;
        });
        Orvel_Tane::startupCloudDeadlineMs = Orvel_Tane::DefaultStartupCloudDeadlineMs;
        if (company >= 0) {
            QVERIFY(addCompany(company == 1));
            QVERIFY(addUser(QStringLiteral("Dupont"), QStringLiteral("Anne")) != 0);
        }
        std::unique_ptr<Orvel_Tane> window;
        if (company < 0) {
            // The first-run dialogs record the company and its first user, and
            // hand the company's account to the database object.
            Orvel_Tane::firstRunStandIn = [&window](const QString&) {
                window->sqlTools()->setLogin(Login);
                window->sqlTools()->setCredential(Credential);
                return addCompany(false) && addUser(QStringLiteral("Dupont"), QStringLiteral("Anne")) != 0;
            };
        }
        DialogAnswers answers;
        ScreenWatch watch;
        window = std::make_unique<Orvel_Tane>();
        window->show();
        const qint64 built = watch.clock.elapsed();
        QWidget* userPage = page(*window, "UserWidget");
        // Far beyond the three calls' time-outs, so that a start waiting for
        // each of them is seen late rather than not at all.
        QVERIFY(QTest::qWaitFor([&] { return userPage->isVisible(); }, 60000));
        const qint64 shown = watch.clock.elapsed() - built;
        const qint64 gap = watch.longestGap();

        QVERIFY(silent.hasPendingConnections() || silent.waitForNewConnection(0));
        QVERIFY2(watch.firstShown() >= 0 && watch.firstShown() < 1000, qPrintable(QString::number(watch.firstShown())));
        // A hand-over between the splash and the window, with room for a
        // loaded machine; a start that waits for the cloud leaves 10 s or more.
        QVERIFY2(gap < 2000, qPrintable(QString::number(gap)));
        // The deadline with room for a loaded machine; each cloud call alone
        // would wait 10 s for the silent listener.
        QVERIFY2(shown < Orvel_Tane::DefaultStartupCloudDeadlineMs + 5000, qPrintable(QString::number(shown)));
        QVERIFY(window->isVisible());
        QVERIFY(userPage->isEnabled());
        QCOMPARE(userButtons(*window).size(), 1);
        QVERIFY(answers.boxes.isEmpty());
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY2(top == window.get() || !top->isVisible(), qPrintable(top->objectName()));
        if (company != 1)
            QCOMPARE(companyCloudId(), 0u);

        // The calls left running are not waited for; they end as the
        // listener goes.
        window.reset();
        silent.close();
    }

    // Rows: how the close comes while the splash says "Connexion au cloud…".
    void closeDuringTheCloudWait_data()
    {
        QTest::addColumn<bool>("onTheSplash");
        QTest::newRow("the window closed, as a termination signal does") << false;
        QTest::newRow("the splash closed by the user") << true;
    }

    // A close while the start waits for a cloud that never answers: the
    // window stops within about a second, without waiting for the cloud
    // calls, and the user page never shows.
    void closeDuringTheCloudWait()
    {
        QFETCH(bool, onTheSplash);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        KvConfig::set(KvConfig::Key::CloudPort, silent.serverPort());
        QVERIFY(addCompany(true));
        QVERIFY(addUser(QStringLiteral("Dupont"), QStringLiteral("Anne")) != 0);
        Orvel_Tane::startupCloudDeadlineMs = Orvel_Tane::DefaultStartupCloudDeadlineMs;
        const auto restore = qScopeGuard([] { Orvel_Tane::startupCloudDeadlineMs = LongStartupCloudDeadlineMs; });
        DialogAnswers answers;
        LogCapture log;
        auto window = std::make_unique<Orvel_Tane>();
        window->show();
        // The start's wait runs its own events: the close comes from there.
        QElapsedTimer clock;
        bool closed = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (closed || !log.contains(QStringLiteral("the start waits for the cloud")))
                return;
            closed = true;
            clock.start();
            if (!onTheSplash) {
                window->close();
                return;
            }
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("startSplash") && top->isVisible())
                    top->close();
        });
        closer.start(20);
        QVERIFY(QTest::qWaitFor([&] { return window->isStopped(); }, 60000));
        const qint64 took = clock.elapsed();

        QVERIFY(closed);
        QVERIFY2(took < 1500, qPrintable(QString::number(took)));
        QVERIFY(!log.contains(QStringLiteral("OTN : Main window shown")));
        QCOMPARE(window->exitCode(), 0);
        QVERIFY(answers.boxes.isEmpty());
        window.reset();
        silent.close();
        // The close has ended the application's event loops, and every local
        // loop would end at once until one runs again: one runs for the next
        // test.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    // Rows: whether the company is on the cloud already (synchronised) or
    // registered by the start.
    void lateCloudTakenInBehindThePage_data()
    {
        QTest::addColumn<bool>("companyOnCloud");
        QTest::newRow("company on the cloud") << true;
        QTest::newRow("company registered by the start") << false;
    }

    // A cloud that answers only after the start's deadline: the user page
    // shows without its results, which are taken in behind it: the newer
    // version's notice and download entry, the shade-guide notice, the
    // company registered.
    void lateCloudTakenInBehindThePage()
    {
        QFETCH(bool, companyOnCloud);
        QVERIFY(addCompany(companyOnCloud));
        if (!companyOnCloud)
            QVERIFY(TestDbServer::addCloudAccount(Login, Credential));
        QVERIFY(addUser(QStringLiteral("Dupont"), QStringLiteral("Anne")) != 0);
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO Logiciel_version (numero_version, critical, url_site_aide, nom_fichier) VALUES "
                           "(1.5, 0, 'https://aide.test/5', 'setup-1.5.exe')")));
        QTemporaryDir base;
        QVERIFY(QDir().mkpath(QDir(base.path()).filePath(QStringLiteral("shade_data"))));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, base.path());
        const auto guidesBack
            = qScopeGuard([] { QSettings().remove(KvConfig::name(KvConfig::Key::ShadeGuideBaseDir)); });
        synth::Guide guide = synth::bleachingGuide();
        guide.date = QDate(2021, 4, 1);
        QVERIFY(CloudFixture::addCloudShadeGuides({ &guide }));

        LateCloud late(quint16(TestDbServer::port()), 5000);
        KvConfig::set(KvConfig::Key::CloudPort, late.port());
        Orvel_Tane::startupCloudDeadlineMs = 1000;
        const auto restore = qScopeGuard([] { Orvel_Tane::startupCloudDeadlineMs = LongStartupCloudDeadlineMs; });
        DialogAnswers answers;
        auto window = startWindow(60000);
        QVERIFY(window);
        const auto guideNotices = [&window] {
            return window->findChild<messenger*>()->findChildren<ScrollText*>(QStringLiteral("majTeintier")).size();
        };
        const auto downloadEntry
            = [&window] { return window->findChild<QAction*>(QStringLiteral("downloadNewVersion")) != nullptr; };
        QVERIFY(!downloadEntry());
        QCOMPARE(guideNotices(), 0);
        if (!companyOnCloud)
            QCOMPARE(companyCloudId(), 0u);

        QTRY_VERIFY_WITH_TIMEOUT(downloadEntry(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(guideNotices(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(companyCloudId() != 0, 60000);
        QVERIFY(userButtons(*window).size() == 1);
        QVERIFY(answers.boxes.isEmpty());
    }

    // Rows: what a cloud that takes connections and never answers holds up
    // (the connectivity test's web address refused, silent too, or answered
    // as a practice's internet mostly is).
    void loginWithSilentCloud_data()
    {
        QTest::addColumn<int>("web");
        QTest::newRow("silent cloud, web refused") << int(WebRefused);
        QTest::newRow("silent cloud and web") << int(WebSilent);
        QTest::newRow("silent cloud, web answers") << int(WebAnswers);
    }

    // A user on the cloud logs in while the cloud takes connections and never
    // answers: the window answers all along, the bar says what the login
    // waits for, the main page shows by the short deadline with this
    // computer's cases, and the banner says so, once, however often the
    // user logs in.
    void loginWithSilentCloud()
    {
        QFETCH(int, web);
        const uint id = addCloudUser();
        QVERIFY(id != 0);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        KvConfig::set(KvConfig::Key::CloudPort, silent.serverPort());
        TestHttpServer site;
        if (web == WebSilent)
            KvConfig::set(
                KvConfig::Key::ConnectivityTestUrl, QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        if (web == WebAnswers) {
            QVERIFY(site.listen());
            site.addRoute(QStringLiteral("/"), 200, "ok", "text/plain");
            KvConfig::set(KvConfig::Key::ConnectivityTestUrl, site.url());
        }
        Orvel_Tane::startupCloudDeadlineMs = Orvel_Tane::DefaultStartupCloudDeadlineMs;
        const auto restore = qScopeGuard([] { Orvel_Tane::startupCloudDeadlineMs = LongStartupCloudDeadlineMs; });
        DialogAnswers answers;
        auto window = startWindow(60000);
        QVERIFY(window);

        for (int login = 0; login < 2; ++login) {
            QString barText;
            // Read while the login waits.
            QTimer::singleShot(500, [&] {
                auto* bar = window->findChild<QProgressBar*>(QStringLiteral("loadingBar"));
                if (bar->isVisible())
                    barText = bar->format();
            });
            GuiStallWatch stalls;
            QElapsedTimer clock;
            clock.start();
            QVERIFY(clickUser(*window, id));
            const qint64 shown = clock.elapsed();
            // The refresh behind the page too.
            QTest::qWait(500);
            const qint64 stall = stalls.longest();

            QVERIFY(page(*window, "principalWidget")->isVisible());
            QVERIFY2(shown < Orvel_Tane::DefaultStartupCloudDeadlineMs + 3000, qPrintable(QString::number(shown)));
            // The old login froze the window for 10 s; a loaded test machine (the
            // whole suite beside it, sanitizers) can delay a timer by a few hundred ms.
            QVERIFY2(stall < 1000, qPrintable(QString::number(stall)));
            QCOMPARE(barText, QStringLiteral("Connexion au cloud…"));
            QCOMPARE(bannerTexts(*window).count(OfflineNotice), 1);
            QVERIFY(answers.boxes.isEmpty());
            QVERIFY(!window->isLoggingIn());
            const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
            if (!grab.isEmpty() && login == 0)
                window->grab().save(grab + QStringLiteral("/loginWithSilentCloud.png"));
            window->on_but_principal_quit_released();
        }
        QCOMPARE(cloudUserName(), QStringLiteral("Ancien"));
        window.reset();
        silent.close();
    }

    // Rows: the delay of the cloud's server and of the connectivity test's
    // web address (-1: refused), both beyond the login's deadline.
    void lateLoginCloudTakenIn_data()
    {
        QTest::addColumn<int>("cloudDelayMs");
        QTest::addColumn<int>("webDelayMs");
        QTest::newRow("cloud answers late") << 2500 << -1;
        QTest::newRow("connectivity test answers late") << 0 << 2000;
    }

    // A cloud that answers after the login's deadline: the main page shows
    // without its results, which are taken in behind it: the user's cloud row
    // synchronised, the notification shown, and a late connectivity test
    // refreshes the cases from the cloud and withdraws the banner.
    void lateLoginCloudTakenIn()
    {
        QFETCH(int, cloudDelayMs);
        QFETCH(int, webDelayMs);
        const uint id = addCloudUser();
        QVERIFY(id != 0);
        // In each interface language: the one read follows the system's.
        for (const char* lang : { "fr", "en", "es" })
            QVERIFY(TestDbServer::execCloud(
                QStringLiteral("INSERT INTO notification (type, creationDate, message, url, lang) VALUES ('webinar', "
                               "'2026-01-05 10:00:00', 'Webinaire tardif', 'https://site.test/w', '%1')")
                    .arg(QLatin1String(lang))));
        std::optional<LateCloud> lateCloud;
        if (cloudDelayMs > 0) {
            lateCloud.emplace(quint16(TestDbServer::port()), cloudDelayMs);
            KvConfig::set(KvConfig::Key::CloudPort, lateCloud->port());
        }
        TestHttpServer web;
        if (webDelayMs >= 0) {
            QVERIFY(web.listen());
            web.addRoute(QStringLiteral("/"), 200, "ok", "text/plain", webDelayMs);
            KvConfig::set(KvConfig::Key::ConnectivityTestUrl, web.url());
        }
        Orvel_Tane::startupCloudDeadlineMs = 1000;
        const auto restore = qScopeGuard([] { Orvel_Tane::startupCloudDeadlineMs = LongStartupCloudDeadlineMs; });
        DialogAnswers answers;
        auto window = startWindow(60000);
        QVERIFY(window);
        QStringList popups;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            for (QDialog* dialog : window->findChildren<QDialog*>(QStringLiteral("notificationPopup"))) {
                if (!dialog->isVisible() || dialog->property("answered").toBool())
                    continue;
                dialog->setProperty("answered", true);
                for (QLabel* label : dialog->findChildren<QLabel*>())
                    if (label->wordWrap())
                        popups << label->text();
                dialog->findChild<QPushButton*>(QStringLiteral("laterButton"))->click();
            }
        });
        answer.start(20);
        LogCapture log;
        QVERIFY(clickUser(*window, id));
        QVERIFY(page(*window, "principalWidget")->isVisible());
        QVERIFY(log.contains(QStringLiteral("has not answered the login within")));
        QCOMPARE(bannerTexts(*window).count(OfflineNotice), 1);

        if (cloudDelayMs > 0) {
            QCOMPARE(cloudUserName(), QStringLiteral("Ancien"));
            QVERIFY(popups.isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(cloudUserName(), QStringLiteral("Dupont"), 60000);
            QTRY_COMPARE_WITH_TIMEOUT(popups, QStringList { QStringLiteral("Webinaire tardif") }, 60000);
            QCOMPARE(bannerTexts(*window).count(OfflineNotice), 1);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(bannerTexts(*window).count(OfflineNotice), 0, 60000);
            QVERIFY(log.contains(QStringLiteral("the cases are refreshed from it")));
        }
        QVERIFY(page(*window, "principalWidget")->isVisible());
        QVERIFY(answers.boxes.isEmpty());
    }

    // The company's and the user's names with markup or an "&": the user page
    // (its button without an Alt shortcut) and the header after the login show
    // them as typed.
    void namesShownAsTyped_data() { markupNameRows(); }
    void namesShownAsTyped()
    {
        QFETCH(QString, name);
        QVERIFY(addCompany(false));
        QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE societe SET nom = %1").arg(quoted(name))));
        const uint id = addUser(name, name, QString(), 5);
        AddUserDialogs dialogs;
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);
        auto* company = window->findChild<QLabel*>(QStringLiteral("label_societe_name"));
        QCOMPARE(company->text(), name);
        QVERIFY(shownAsTyped(company->textFormat(), company->text()));
        const QString button = userButtons(*window).first()->text();
        QVERIFY2(shownOnButtonAsTyped(button, name), qPrintable(button));
        // The first name is the button's description, drawn as its text is.
        const QString description = userButtons(*window).first()->description();
        QVERIFY2(shownInDescriptionAsTyped(description, QLatin1Char(' ') + name), qPrintable(description));

        QVERIFY(clickUser(*window, id));
        QVERIFY(page(*window, "principalWidget")->isVisible());
        auto* header = window->findChild<QLabel*>(QStringLiteral("LabelUserName"));
        QCOMPARE(header->text(), QLatin1Char(' ') + name + QLatin1Char(' ') + name);
        QVERIFY(shownAsTyped(header->textFormat(), header->text()));
    }

    void unknownUserStaysOnThePage()
    {
        QVERIFY(addCompany(false));
        const uint id = addUser(QStringLiteral("Dupont"), QStringLiteral("Anne"), QString(), 5);
        AddUserDialogs dialogs;
        auto window = startWindow();
        QVERIFY(window);
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM utilisateur")));
        LogCapture log;
        QVERIFY(clickUser(*window, id));
        QVERIFY(log.contains(QStringLiteral(" OTN : Failed to connect with user id : %1").arg(id)));
        QVERIFY(page(*window, "UserWidget")->isVisible());
        QVERIFY(!page(*window, "principalWidget")->isVisible());
    }

    // A rebuild started while a user button emits leaves that button alive
    // until the event loop has it, and off the page at once.
    void rebuildFromAUserButtonDefersItsDeletion()
    {
        QVERIFY(addCompany(false));
        const uint id = addUser(QStringLiteral("Dupont"), QStringLiteral("Anne"));
        AddUserDialogs dialogs;
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);
        QPointer<userButton> old = userButtons(*window).first();
        Orvel_Tane* w = window.get();
        connect(old.data(), &userButton::sendId, w, [w] { w->addUser(); });
        dialogs.queue(0, QStringLiteral("Martin"), QStringLiteral("Luc"));
        QVERIFY(clickUser(*window, id));
        QCOMPARE(dialogs.shown, 1);
        QVERIFY(old);
        QVERIFY(!old->isVisible());
        QCOMPARE(userButtons(*window).size(), 2);
        QVERIFY(!userButtons(*window).contains(old.data()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
    }

    void settingsButtonKeepsTheUserLabel()
    {
        QVERIFY(addCompany(false));
        const uint id = addUser(QStringLiteral("Dupont"), QStringLiteral("Anne"), QStringLiteral("Dr."), 5);
        AddUserDialogs dialogs;
        auto window = startWindow();
        QVERIFY(window);
        QVERIFY(clickUser(*window, id));
        auto* label = window->findChild<QLabel*>(QStringLiteral("LabelUserName"));
        QCOMPARE(label->text(), QStringLiteral("Dr. Dupont Anne"));
        label->clear();
        // The settings dialog opens; closed without saving, the label is set again all the same.
        bool shown = false;
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&shown] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->inherits("ParametresDialog") && top->isVisible()) {
                    shown = true;
                    qobject_cast<QDialog*>(top)->reject();
                }
            }
        });
        closer.start();
        QMetaObject::invokeMethod(window.get(), "on_parametreBut_released");
        QVERIFY(shown);
        QCOMPARE(label->text(), QStringLiteral("Dr. Dupont Anne"));
    }
};

QTEST_MAIN(TestUserPage)
#include "tst_userpage.moc"
