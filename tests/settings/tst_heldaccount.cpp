// The company address and the account deletion of the settings dialog,
// through the real main window, while the cloud answers its check and then
// holds a table under a write lock. The window answers throughout; the
// address is kept here at once, the person is told that it did not reach the
// cloud, and the next check that answers sends it and says so; a deletion
// clicked again while it waits asks once and lowers the user count once,
// here and on the cloud.

#include "settings/ui/addressseam.h"
#include "settings/ui/parametresdialog.h"
#include "store/cloudroad.h"
#include "store/adressedata.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "tests/app/casesfixture.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/settings/windowsettings.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testhttpserver.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSettings>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
const AdresseData NewAddress = { QStringLiteral("<street_address/>"), QStringLiteral("France"),
    QStringLiteral("Lille"), QStringLiteral("59000"), QStringLiteral("7 rue Neuve"), QStringLiteral("50.629250"),
    QStringLiteral("3.057256"), QStringLiteral("lille-7") };

// Stands in for the map dialog: the person confirms NewAddress, which goes
// into the company and through its save as the real dialog does.
int confirmNewAddress(societe* company)
{
    company->rawAdresseData = NewAddress[AdresseField::RawData];
    company->pays = NewAddress[AdresseField::Pays];
    company->ville = NewAddress[AdresseField::Ville];
    company->code_postal = NewAddress[AdresseField::CodePostal];
    company->adresse = NewAddress[AdresseField::Adresse];
    company->idPlace = NewAddress[AdresseField::IdPlace];
    return company->saveAdresse(NewAddress) ? 1 : 0;
}

// The mark of an address that waits for the cloud, and what is told once it went.
const QString AddressMark = QStringLiteral("Cloud/addressToSend");
const QString AddressSentTitle = QStringLiteral("Adresse envoyée");

bool addressMarked()
{
    return QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).contains(AddressMark);
}

int titled(const DialogAnswers& answers, const QString& title)
{
    int n = 0;
    for (const DialogAnswers::Box& box : answers.boxes)
        n += box.title == title ? 1 : 0;
    return n;
}
} // namespace

class tst_HeldAccount : public QObject
{
    Q_OBJECT
private:
    CloudRig rig;
    TestHttpServer site;
    std::unique_ptr<CloudTableLock> lock;
    std::unique_ptr<Orvel_Tane> window;

    static QVariant cloudValue(const QString& sql) { return value(sql, true); }
    static QString cloudTown()
    {
        return cloudValue(QStringLiteral("SELECT ville FROM societe WHERE idSocieteCloud = %1").arg(companyCloudId()))
            .toString();
    }
    void holdTable(const QString& table)
    {
        lock = std::make_unique<CloudTableLock>(table);
        QVERIFY(lock->isLocked());
    }

    void openSettings(const std::function<void(ParametresDialog*)>& act) { openSettingsOf(window.get(), act); }
    // A second user, the company counting two here and on the cloud; the
    // first user logged in.
    bool logInWithTwoUsers()
    {
        if (addUser(QStringLiteral("Second"), QStringLiteral("Luc")) != 2u
            || !TestDbServer::execLocal(QStringLiteral("UPDATE societe SET nb_util = 2")))
            return false;
        window = logIn();
        return window
            && TestDbServer::execCloud(
                QStringLiteral("UPDATE societe SET nb_util = 2 WHERE idSocieteCloud = %1").arg(companyCloudId()));
    }
    // The cloud company's user count.
    static uint cloudCount()
    {
        return cloudValue(QStringLiteral("SELECT nb_util FROM societe WHERE idSocieteCloud = %1").arg(companyCloudId()))
            .toUInt();
    }
    // A check that answers: the refresh button's road.
    void refresh()
    {
        QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("refreshFiches")), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(rig.start());
        QVERIFY(site.listen());
        site.addRoute(QStringLiteral("/"), 200, "ok", "text/plain");
    }
    void init()
    {
        QVERIFY(setUpCompany(true));
        QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).remove(AddressMark);
        rig.applyStorageSettings();
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, site.url());
    }
    void cleanup()
    {
        CloudRoad::setDefaultDeadlineMs(0);
        lock.reset();
        closeWindow(window);
        setAddressDialog(nullptr);
    }

    // The address confirmed while the cloud holds the company table.
    void addressWhileTheCloudHolds()
    {
        window = logIn();
        QVERIFY(window);
        setAddressDialog(&confirmNewAddress);
        const quint64 windowOpens = SQL_tools::windowThreadCloudOpens();
        DialogAnswers answers;
        holdTable(QStringLiteral("societe"));
        qint64 longest = -1;
        QString buttonText;
        openSettings([&](ParametresDialog* d) {
            GuiStallWatch stalls;
            QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("butAdresse")), Qt::LeftButton);
            longest = stalls.longest();
            buttonText = d->findChild<QAbstractButton*>(QStringLiteral("butAdresse"))->text();
        });
        QVERIFY2(longest >= 0 && longest < GuiStallWatch::BoundMs, qPrintable(QString::number(longest)));
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), windowOpens);
        // Kept here and shown; told that the cloud does not have it yet.
        QCOMPARE(value(QStringLiteral("SELECT ville FROM societe")).toString(), QStringLiteral("Lille"));
        QVERIFY2(buttonText.contains(QStringLiteral("Lille")), qPrintable(buttonText));
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY(addressMarked());
        const QString told = answers.boxes.first().text;
        QVERIFY2(told.contains(QStringLiteral("adresse")) && told.contains(QStringLiteral("dès qu'il répondra")),
            qPrintable(told));

        // The cloud back, the next check that answers sends it, once, told.
        lock.reset();
        refresh();
        QTRY_COMPARE_WITH_TIMEOUT(cloudTown(), QStringLiteral("Lille"), 30000);
        QCOMPARE(cloudValue(QStringLiteral("SELECT lat FROM societe WHERE idSocieteCloud = %1").arg(companyCloudId()))
                     .toInt(),
            50629250);
        QTRY_COMPARE_WITH_TIMEOUT(answers.boxes.size(), 2, 10000);
        QCOMPARE(answers.boxes.last().title, AddressSentTitle);
        QVERIFY(!addressMarked());
        refresh();
        QTest::qWait(1500);
        QCOMPARE(answers.boxes.size(), 2);
    }

    // The deletion's button clicked again while its road waits on a held
    // cloud: one confirmation, the user gone, the count lowered once here
    // and on the cloud.
    void deletionClickedAgainWhileItWaits()
    {
        QVERIFY(logInWithTwoUsers());
        const quint64 windowOpens = SQL_tools::windowThreadCloudOpens();
        DialogAnswers answers;
        // The first confirmation is answered Ok; one more would be too.
        answers.queueBox(QMessageBox::Ok);
        answers.queueBox(QMessageBox::Ok);
        holdTable(QStringLiteral("fiche"));
        qint64 longest = -1;
        openSettings([&](ParametresDialog* d) {
            QPointer<QAbstractButton> button = d->findChild<QAbstractButton*>(QStringLiteral("clbDeleteAccount"));
            for (int at : { 300, 600, 900 })
                QTimer::singleShot(at, d, [button] {
                    if (button)
                        QTest::mouseClick(button, Qt::LeftButton);
                });
            QTimer::singleShot(1500, d, [this] { lock.reset(); });
            GuiStallWatch stalls;
            QTest::mouseClick(button, Qt::LeftButton);
            longest = stalls.longest();
        });
        QVERIFY2(longest >= 0 && longest < GuiStallWatch::BoundMs, qPrintable(QString::number(longest)));
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), windowOpens);
        QCOMPARE(titled(answers, QStringLiteral("Attention")), 1);
        QCOMPARE(titled(answers, QStringLiteral("Suppression réussie")), 1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM utilisateur WHERE idUtilisateur = 1")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT nb_util FROM societe")).toUInt(), 1u);
        QCOMPARE(cloudCount(), 1u);
    }

    // The deletion's last statement (the cloud's user count) held by a read
    // lock on the company table until it times out: the road ran to its end,
    // so the deletion is told done; the count is lowered once here, and on
    // the cloud by the held statement or else by the company's next
    // synchronisation, never written back stale.
    void deletionWhoseLastStatementTimesOut()
    {
        QVERIFY(logInWithTwoUsers());
        DialogAnswers answers;
        answers.queueBox(QMessageBox::Ok);
        // Reads go on; the count's update waits past its read time-out.
        lock = std::make_unique<CloudTableLock>(QStringLiteral("societe"), CloudTableLock::Read);
        QVERIFY(lock->isLocked());
        openSettings([&](ParametresDialog* d) {
            QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("clbDeleteAccount")), Qt::LeftButton);
        });
        QCOMPARE(titled(answers, QStringLiteral("Attention")), 1);
        QCOMPARE(titled(answers, QStringLiteral("Suppression réussie")), 1);
        QCOMPARE(titled(answers, QStringLiteral("La suppression a échouée")), 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM utilisateur WHERE idUtilisateur = 1")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT nb_util FROM societe")).toUInt(), 1u);
        // Whether the held update lands once the table is free or not, the
        // company's row written by the next Valider says 1: lowered once.
        lock.reset();
        QTest::qWait(500);
        // Never lowered twice meanwhile.
        QVERIFY2(cloudCount() >= 1u, qPrintable(QString::number(cloudCount())));
        QVERIFY(clickUser(*window, 2));
        openSettings([](ParametresDialog* d) {
            QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("butValider")), Qt::LeftButton);
        });
        QCOMPARE(cloudCount(), 1u);
        QCOMPARE(value(QStringLiteral("SELECT nb_util FROM societe")).toUInt(), 1u);
    }

    // The deletion given up while its first cloud delete waits on a held
    // case table (told "may have been deleted"); the table freed, its work
    // ends and lowers the count here and on the cloud. The settings' Valider
    // then writes the company's row with the count the rows hold.
    void deletionGivenUpThenEnded()
    {
        QVERIFY(logInWithTwoUsers());
        DialogAnswers answers;
        answers.queueBox(QMessageBox::Ok);
        // Reads go on; the deletes wait, the road gives up on their silence.
        lock = std::make_unique<CloudTableLock>(QStringLiteral("fiche"), CloudTableLock::Read);
        QVERIFY(lock->isLocked());
        CloudRoad::setDefaultDeadlineMs(2000);
        openSettings([&](ParametresDialog* d) {
            QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("clbDeleteAccount")), Qt::LeftButton);
        });
        CloudRoad::setDefaultDeadlineMs(0);
        lock.reset();
        QCOMPARE(titled(answers, QStringLiteral("Suppression réussie")), 0);
        QCOMPARE(titled(answers, QStringLiteral("Suppression du compte")), 1);
        // The given-up work ends: one user less, here and on the cloud.
        QTRY_COMPARE_WITH_TIMEOUT(value(QStringLiteral("SELECT nb_util FROM societe")).toUInt(), 1u, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(cloudCount(), 1u, 20000);
        QTest::qWait(500);
        openSettings([](ParametresDialog* d) {
            QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("butValider")), Qt::LeftButton);
        });
        QCOMPARE(cloudCount(), 1u);
        QCOMPARE(value(QStringLiteral("SELECT nb_util FROM societe")).toUInt(), 1u);
    }
};

QTEST_MAIN(tst_HeldAccount)
#include "tst_heldaccount.moc"
