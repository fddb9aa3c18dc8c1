// The settings dialog and the first-run dialogs in the real main window: the
// first start creates or restores the company before the user page, and the
// settings button opens the dialog filled for the logged-in user.
#include "app/orvel_tane.h"
#include "app/signalcloser.h"
#include "devices/mobileappserver.h"
#include "devices/mobilelinkthread.h"
#include "directory/ui/dialogadresse.h"
#include "settings/ui/firstopen.h"
#include "settings/ui/firstopennext.h"
#include "settings/ui/parametresdialog.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/support/fakemobileapp.h"
#include "widgets/dialogseams.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTcpServer>
#include <QToolBox>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <csignal>

using namespace MainWindowFixture;

namespace
{
const QString Password = QStringLiteral("ABCDEFGHIJ0123456789");

// Calls act on each top-level dialog of type T once it shows.
template <typename T> class WhenShown
{
public:
    explicit WhenShown(std::function<void(T*)> act)
        : act(std::move(act))
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<T*>(top);
                if (!dialog || !dialog->isVisible() || dialog->property("kvSeen").toBool())
                    continue;
                dialog->setProperty("kvSeen", true);
                ++shown;
                this->act(dialog);
            }
        });
        timer.start();
    }
    int shown = 0;

private:
    std::function<void(T*)> act;
    QTimer timer;
};

// The mobile-app link of the window answers a phone's discovery with the company's name.
void checkMobileAppServerAnswers(Orvel_Tane& window, const QString& companyName)
{
    MobileLinkThread* link = window.mobileLink();
    MobileAppServer* mobile = link->server();
    QVERIFY(link->call([mobile] { return mobile->isUdpOpen(); }));
    QVERIFY(link->call([mobile] { return mobile->isTcpListening(); }));
    const quint16 port = link->call([mobile] { return mobile->port(); });
    QCOMPARE(FakeMobileApp::discover(port), (QStringLiteral("OrvelTaneServer;") + companyName).toUtf8());
}

// Fills the page "Nouvelle société" and creates the company.
std::function<void(FirstOpen*)> createCompany(const QString& name, const QString& login)
{
    return [name, login](FirstOpen* d) {
        d->findChild<QLineEdit*>(QStringLiteral("conn_nom"))->setText(name);
        d->findChild<QLineEdit*>(QStringLiteral("conn_login"))->setText(login);
        d->findChild<QLineEdit*>(QStringLiteral("conn_password"))->setText(Password);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("conn_but_OK")), Qt::LeftButton);
    };
}

void skipAddress(FirstOpenNext* d)
{
    d->findChild<QPushButton*>(QStringLiteral("butSuiv2"))->click();
}
} // namespace

class TestSettingsWiring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(setUpServer()); }
    void init()
    {
        QVERIFY(resetServer());
        Orvel_Tane::firstRunStandIn = nullptr;
    }
    void cleanup()
    {
        Orvel_Tane::firstRunStandIn = [](const QString&) { return true; };
        // A window's close ends the application's event loops and leaves new
        // ones ending at once: a loop run to its end clears that.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    // A new laboratory: created, the address step skipped with "Ignorer",
    // then the user page where the add-user dialog opens.
    void firstRunCreatesTheCompany()
    {
        const QString login = QStringLiteral("1LAB-OR-12345678");
        QVERIFY(TestDbServer::addCloudAccount(login, Password));
        WhenShown<FirstOpen> first(createCompany(QStringLiteral("Labo Neuf"), login));
        WhenShown<FirstOpenNext> next(skipAddress);
        AddUserDialogs users;
        users.queue(1, QStringLiteral("Alpha"), QStringLiteral("Lucie"));
        DialogAnswers answers;
        auto window = startWindow(60000);
        QVERIFY(window);
        QCOMPARE(first.shown, 1);
        QCOMPARE(next.shown, 1);
        QCOMPARE(users.shown, 1);
        QCOMPARE(value(QStringLiteral("SELECT type FROM societe")).toString(), QStringLiteral("1"));
        QVERIFY(companyCloudId() != 0);
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("label_societe_name"))->text(), QStringLiteral("Labo Neuf"));
        QCOMPARE(userButtons(*window).size(), 1);
        // The phones find the new company at once, as after a normal start.
        checkMobileAppServerAnswers(*window, QStringLiteral("Labo Neuf"));
        QCOMPARE(
            value(QStringLiteral("SELECT installType FROM installLog"), true).toString(), QStringLiteral("install"));
    }

    // The first run while the cloud does not answer leaves a company without
    // cloud id: login says it is not registered yet; the next start with the
    // cloud answering registers it, and the user logs in.
    void companyCreatedOfflineIsRegisteredLater()
    {
        const QString login = QStringLiteral("0CAB-OF-12345678");
        QVERIFY(TestDbServer::addCloudAccount(login, Password));
        // The cloud stopped: nothing listens on its port.
        KvConfig::set(KvConfig::Key::CloudPort, freeLoopbackTcpUdpPort());
        WhenShown<FirstOpen> first(createCompany(QStringLiteral("Cabinet Hors Ligne"), login));
        WhenShown<FirstOpenNext> next(skipAddress);
        AddUserDialogs users;
        users.queue(1, QStringLiteral("Morel"), QStringLiteral("Anne"));
        DialogAnswers answers;
        {
            auto window = startWindow(60000);
            QVERIFY(window);
            QCOMPARE(first.shown, 1);
            QCOMPARE(users.shown, 1);
            QCOMPARE(companyCloudId(), 0u);
            const QList<userButton*> buttons = userButtons(*window);
            QCOMPARE(buttons.size(), 1);
            const int boxes = answers.boxes.size();
            QVERIFY(clickUser(*window, buttons.first()->id()));
            QTRY_COMPARE(answers.boxes.size(), boxes + 1);
            QCOMPARE(answers.boxes.last().title, QStringLiteral("Erreur de connexion"));
            QVERIFY2(answers.boxes.last().text.contains(QStringLiteral("pas encore enregistrée")),
                qPrintable(answers.boxes.last().text));
            QVERIFY(!page(*window, "principalWidget")->isVisible());
        }
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM societe"), true).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM installLog"), true).toInt(), 0);

        // The cloud answers again: the next start registers the company.
        TestDbServer::applySettings();
        auto window = startWindow(60000);
        QVERIFY(window);
        QCOMPARE(first.shown, 1);
        const uint idCloud = companyCloudId();
        QVERIFY(idCloud != 0);
        QCOMPARE(
            value(QStringLiteral("SELECT idSocieteCloud FROM societe WHERE login = '%1'").arg(login), true).toUInt(),
            idCloud);
        // The install of the first run reaches the cloud's log with the company.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM installLog WHERE login = '%1' AND installType = 'install'")
                           .arg(login),
                     true)
                     .toInt(),
            1);
        const QList<userButton*> buttons = userButtons(*window);
        QCOMPARE(buttons.size(), 1);
        QVERIFY(clickUser(*window, buttons.first()->id()));
        QTRY_VERIFY(page(*window, "principalWidget")->isVisible());
        QVERIFY(value(QStringLiteral("SELECT idCloud FROM utilisateur")).toUInt() != 0);
    }

    // A company restored from the cloud skips the address step.
    void firstRunRestoresTheCompany()
    {
        const QString login = QStringLiteral("0CAB-IN-12345678");
        QVERIFY(TestDbServer::addCloudAccount(login, Password));
        QVERIFY(TestDbServer::execCloud(QStringLiteral(
            "INSERT INTO societe (idSocieteCloud, nom, login, type, version) VALUES (5, 'Cabinet Cloud', "
            "'%1', '0', 1.201);\nINSERT INTO utilisateur (idUtilisateurCloud, nom, prenom, telephone, "
            "idSocieteCloud, date_inscription, derniere_modification) VALUES (51, 'Nuage', 'Anne', "
            "'Dr.', 5, '2020-01-01 00:00:00', '2020-01-01 00:00:00')")
                                            .arg(login)));
        WhenShown<FirstOpen> first([&](FirstOpen* d) {
            d->findChild<QToolBox*>(QStringLiteral("toolBox_2"))->setCurrentIndex(1);
            d->findChild<QLineEdit*>(QStringLiteral("editLogin"))->setText(login);
            d->findChild<QLineEdit*>(QStringLiteral("editPwd"))->setText(Password);
            d->findChild<QPushButton*>(QStringLiteral("restaurationCloud"))->click();
        });
        WhenShown<FirstOpenNext> next([](FirstOpenNext* d) { d->reject(); });
        DialogAnswers answers;
        auto window = startWindow(60000);
        QVERIFY(window);
        QCOMPARE(first.shown, 1);
        QCOMPARE(next.shown, 0);
        QCOMPARE(companyCloudId(), 5u);
        QCOMPARE(userButtons(*window).size(), 1);
        checkMobileAppServerAnswers(*window, QStringLiteral("Cabinet Cloud"));
        QCOMPARE(
            value(QStringLiteral("SELECT installType FROM installLog"), true).toString(), QStringLiteral("update"));
    }

    // Rows: the cloud wait of the first-run form (its registration, the
    // company looked up for a restore) against a cloud that takes
    // connections and never answers, and how the close comes: a termination
    // signal, or the form's own window button.
    void firstRunClosedDuringItsCloudWait_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<bool>("signal");
        QTest::newRow("registration, SIGTERM") << false << true;
        QTest::newRow("registration, window button") << false << false;
        QTest::newRow("restore, SIGTERM") << true << true;
        QTest::newRow("restore, window button") << true << false;
    }

    // The program ends within about a second, whatever the cloud's own
    // deadlines; a company created before the wait stays, to be registered
    // at the next start.
    void firstRunClosedDuringItsCloudWait()
    {
        QFETCH(bool, restore);
        QFETCH(bool, signal);
        const QString login = QStringLiteral("0CAB-AT-12345678");
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        KvConfig::set(KvConfig::Key::CloudPort, silent.serverPort());
        QElapsedTimer sinceTheClose;
        QPointer<FirstOpen> form;
        bool waitShown = false;
        WhenShown<FirstOpen> first([&](FirstOpen* d) {
            form = d;
            // Taken once the wait has begun under the click below.
            QTimer::singleShot(300, [&] {
                QVERIFY(form);
                waitShown = form->findChild<QLabel*>(QStringLiteral("cloudWaitText"))->isVisible();
                sinceTheClose.start();
                if (signal) {
                    QCOMPARE(::raise(SIGTERM), 0);
                } else {
                    // The window system's close: a spontaneous event.
                    QCloseEvent close;
                    QSpontaneKeyEvent::setSpontaneous(&close);
                    qApp->notify(form, &close);
                }
            });
            if (restore) {
                d->findChild<QToolBox*>(QStringLiteral("toolBox_2"))->setCurrentIndex(1);
                d->findChild<QLineEdit*>(QStringLiteral("editLogin"))->setText(login);
                d->findChild<QLineEdit*>(QStringLiteral("editPwd"))->setText(Password);
                d->findChild<QPushButton*>(QStringLiteral("restaurationCloud"))->click();
            } else {
                createCompany(QStringLiteral("Cabinet Attente"), login)(d);
            }
        });
        DialogAnswers answers;
        SignalCloser closer;
        QVERIFY(closer.isActive());
        auto window = std::make_unique<Orvel_Tane>();
        closer.setWindow(window.get());
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), 30000);
        const qint64 took = sinceTheClose.elapsed();
        QVERIFY(waitShown);
        QVERIFY2(took < 2000, qPrintable(QString::number(took)));
        QCOMPARE(window->exitCode(), 0);
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.value(0).text));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM societe")).toInt(), restore ? 0 : 1);
    }

    void settingsButtonOpensTheDialog()
    {
        Orvel_Tane::firstRunStandIn = [](const QString&) { return true; };
        QVERIFY(addCompany(true));
        QVERIFY(TestDbServer::execCloud(QStringLiteral(
            "INSERT INTO utilisateur (idUtilisateurCloud, nom, prenom, telephone, idSocieteCloud) VALUES (31, "
            "'Lenoir', 'Paul', 'Dr.', %1)")
                                            .arg(companyCloudId())));
        const uint id = addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr."), 31);
        QVERIFY(id != 0);
        auto window = startWindow();
        QVERIFY(window);
        checkMobileAppServerAnswers(*window, CompanyName);
        QVERIFY(clickUser(*window, id));
        QTRY_VERIFY(page(*window, "principalWidget")->isVisible());
        QString shownName;
        WhenShown<ParametresDialog> settings([&](ParametresDialog* d) {
            shownName = d->findChild<QLineEdit*>(QStringLiteral("usereditnom"))->text();
            d->findChild<QLineEdit*>(QStringLiteral("usereditprenom"))->setText(QStringLiteral("Pierre"));
            QMetaObject::invokeMethod(d, "on_butValider_clicked");
        });
        DialogAnswers answers;
        QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("parametreBut")), Qt::LeftButton);
        QTRY_COMPARE(settings.shown, 1);
        QCOMPARE(shownName, QStringLiteral("Lenoir"));
        QTRY_COMPARE(
            window->findChild<QLabel*>(QStringLiteral("LabelUserName"))->text(), QStringLiteral("Dr. Lenoir Pierre"));
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.value(0).text));
    }
    // The settings dialog's address button opens the directory's address
    // dialog that the main window installs; closed, nothing is stored.
    void addressButtonOpensTheDirectorysDialog()
    {
        Orvel_Tane::firstRunStandIn = [](const QString&) { return true; };
        setDialogAdresseMapWaitForTests(50);
        QVERIFY(addCompany(true));
        const uint id = addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr."), 31);
        QVERIFY(id != 0);
        auto window = startWindow();
        QVERIFY(window);
        QVERIFY(clickUser(*window, id));
        int addressShown = 0;
        QTimer addressCloser;
        addressCloser.setInterval(10);
        QObject::connect(&addressCloser, &QTimer::timeout, [&addressShown] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(top);
                if (dialog && dialog->isVisible() && dialog->objectName() == QStringLiteral("dialogAdresse")) {
                    ++addressShown;
                    dialog->reject();
                }
            }
        });
        addressCloser.start();
        WhenShown<ParametresDialog> settings([](ParametresDialog* d) {
            QMetaObject::invokeMethod(d, "on_butadresse");
            d->reject();
        });
        DialogAnswers answers;
        QMetaObject::invokeMethod(window.get(), "on_parametreBut_released");
        QCOMPARE(settings.shown, 1);
        QCOMPARE(addressShown, 1);
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.value(0).text));
    }
};

QTEST_MAIN(TestSettingsWiring)
#include "tst_settingswiring.moc"
