// The login's registrations in the real main window while the cloud answers
// late or holds its tables: the company's registration at the click takes
// its offline road within the check's deadline and says so, a close meanwhile
// ends the program without a box, and a login retried while the user's first
// registration is still in flight leaves one cloud row.

#include "store/cloudroad.h"
#include "store/societe.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/support/cloudrelay.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/guistallwatch.h"
#include "widgets/dialogseams.h"

#include <QElapsedTimer>
#include <QtTest>

#include <optional>

using namespace MainWindowFixture;

namespace
{
const QString RefusedTitle = QStringLiteral("Erreur de connexion");
const QString CompanyNotRegistered = QStringLiteral("La société n'est pas encore enregistrée");

int cloudRows(const QString& table)
{
    return value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), true).toInt();
}

// Clicks the user's button; the click returns once what it waits for ended.
void pressUser(Orvel_Tane& window, uint idUser)
{
    for (userButton* button : userButtons(window))
        if (button->id() == idUser)
            QTest::mouseClick(button, Qt::LeftButton);
}
} // namespace

class tst_HeldLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(setUpServer()); }
    void init() { QVERIFY(resetServer()); }
    void cleanup() { Orvel_Tane::startupCloudDeadlineMs = LongStartupCloudDeadlineMs; }

    // Rows: how the cloud fails to answer from the click on (at the start it
    // refuses at once).
    void companyRegistrationWithStalledCloud_data()
    {
        QTest::addColumn<bool>("silentCloud");
        QTest::newRow("a cloud that takes connections and never answers") << true;
        QTest::newRow("the company table held") << false;
    }

    // The company, created while the cloud did not answer, is registered at
    // the click on a user: the window answers, the click ends by the check's
    // deadline when the cloud is silent (by a read's time-out when a table
    // holds) with the box saying the company is not registered yet; the cloud
    // back, the next click registers it once and logs in.
    void companyRegistrationWithStalledCloud()
    {
        QFETCH(bool, silentCloud);
        QVERIFY(addCompany(false));
        const uint id = addUser(QStringLiteral("Dupont"), QStringLiteral("Anne"));
        CloudRelay relay(quint16(TestDbServer::port()));
        KvConfig::set(KvConfig::Key::CloudPort, relay.port());
        AddUserDialogs dialogs;
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);

        // The account from now on: the start's registration was refused at once.
        QVERIFY(TestDbServer::addCloudAccount(Login, Credential));
        std::optional<CloudTableLock> lock;
        if (silentCloud) {
            relay.setSilent(true);
        } else {
            lock.emplace(QStringLiteral("societe"));
            QVERIFY(lock->isLocked());
        }
        const quint64 opens = SQL_tools::windowThreadCloudOpens();
        GuiStallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        pressUser(*window, id);
        const qint64 took = clock.elapsed();

        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        const int bound = silentCloud ? SQL_tools::CloudCheckDeadlineMs : SQL_tools::CloudReadTimeoutS * 1000;
        QVERIFY2(took < bound + 3000, qPrintable(QString::number(took)));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, RefusedTitle);
        QVERIFY(answers.boxes.first().text.startsWith(CompanyNotRegistered));
        QVERIFY(page(*window, "UserWidget")->isVisible());
        QVERIFY(page(*window, "UserWidget")->isEnabled());
        QCOMPARE(companyCloudId(), 0u);
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), opens);

        if (silentCloud)
            relay.setSilent(false);
        else
            QVERIFY(lock->unlock());
        QVERIFY(clickUser(*window, id));
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY(page(*window, "principalWidget")->isVisible());
        QVERIFY(companyCloudId() != 0);
        QCOMPARE(cloudRows(QStringLiteral("societe")), 1);
    }

    // The window closed (as a termination signal does) while the click waits
    // on the company's registration: the window stops within about a second
    // and shows no box.
    void closeDuringCompanyRegistration()
    {
        QVERIFY(addCompany(false));
        const uint id = addUser(QStringLiteral("Dupont"), QStringLiteral("Anne"));
        QVERIFY(TestDbServer::addCloudAccount(Login, Credential));
        AddUserDialogs dialogs;
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);
        CloudTableLock lock(QStringLiteral("societe"));
        QVERIFY(lock.isLocked());

        QElapsedTimer clock;
        QTimer::singleShot(500, window.get(), [&] {
            clock.start();
            window->close();
        });
        pressUser(*window, id);
        QVERIFY(QTest::qWaitFor([&] { return window->isStopped(); }, 20000));
        const qint64 took = clock.elapsed();

        QVERIFY2(took < 1500, qPrintable(QString::number(took)));
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.value(0).text));
        QCOMPARE(window->exitCode(), 0);
        QVERIFY(lock.unlock());
        window.reset();
        // The close has ended the application's event loops: one runs for the next test.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    // A user added while the cloud's company table is held: the window
    // answers, the user is listed at once, and the company's user count
    // reaches the cloud once the table is free.
    void addUserWithHeldCloud()
    {
        QVERIFY(addCompany(true));
        QVERIFY(addUser(QStringLiteral("Dupont"), QStringLiteral("Anne")) != 0);
        QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE societe SET nb_util = 1")));
        AddUserDialogs dialogs;
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);
        const auto cloudCount = [] { return value(QStringLiteral("SELECT nb_util FROM societe"), true).toUInt(); };
        QCOMPARE(cloudCount(), 1u);

        const quint64 opens = SQL_tools::windowThreadCloudOpens();
        {
            CloudTableLock lock(QStringLiteral("societe"));
            QVERIFY(lock.isLocked());
            dialogs.queue(0, QStringLiteral("Morel"), QStringLiteral("Marc"));
            GuiStallWatch stalls;
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("butAddUser")), Qt::LeftButton);
            QCOMPARE(userButtons(*window).size(), 2);
            QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        }
        QCOMPARE(value(QStringLiteral("SELECT nb_util FROM societe")).toUInt(), 2u);
        QTRY_COMPARE_WITH_TIMEOUT(cloudCount(), 2u, 20000);
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), opens);
        QVERIFY(answers.boxes.isEmpty());
    }

    // A user not on the cloud yet, the cloud's user table held: the login is
    // refused by its deadline while the registration waits, and retried while
    // it is still in flight. The table freed, the cloud has one row for the
    // user, and the next click logs in with it.
    void loginRetriedWhileRegistrationInFlight()
    {
        QVERIFY(addCompany(true));
        const uint id = addUser(QStringLiteral("Dupont"), QStringLiteral("Anne"));
        QVERIFY(id != 0);
        Orvel_Tane::startupCloudDeadlineMs = 1000;
        DialogAnswers answers;
        auto window = startWindow();
        QVERIFY(window);

        const quint64 opens = SQL_tools::windowThreadCloudOpens();
        {
            CloudTableLock lock(QStringLiteral("utilisateur"));
            QVERIFY(lock.isLocked());
            GuiStallWatch stalls;
            for (int attempt = 1; attempt <= 2; ++attempt) {
                QVERIFY(clickUser(*window, id));
                QCOMPARE(answers.boxes.size(), attempt);
                QCOMPARE(answers.boxes.last().title, RefusedTitle);
                QVERIFY(page(*window, "UserWidget")->isVisible());
            }
            QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        }
        const auto localCloudId
            = [id] { return value(QStringLiteral("SELECT idCloud FROM utilisateur WHERE idUtilisateur = %1").arg(id)); };
        QTRY_VERIFY_WITH_TIMEOUT(localCloudId().toUInt() != 0, 20000);
        // The registration that waited for the first one ends too.
        QTest::qWait(1000);
        QCOMPARE(cloudRows(QStringLiteral("utilisateur")), 1);
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), opens);

        QVERIFY(clickUser(*window, id));
        QVERIFY(page(*window, "principalWidget")->isVisible());
        QCOMPARE(cloudRows(QStringLiteral("utilisateur")), 1);
        QCOMPARE(value(QStringLiteral("SELECT idUtilisateurCloud FROM utilisateur"), true), localCloudId());
    }
};

QTEST_MAIN(tst_HeldLogin)
#include "tst_heldlogin.moc"
