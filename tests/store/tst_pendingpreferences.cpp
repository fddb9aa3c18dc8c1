// Preferences kept on this computer that the cloud did not take: marked until
// a check that answers sends them on a task of its own, once, told by a
// notice; a send cut by a held cloud leaves the mark; a mark survives the
// program's end; a send never doubles the cloud row, never blanks it, never
// writes another company's row; another company's program under the same
// settings neither sends nor drops this company's mark.

#include "store/sql_tools.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/timebounds.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace PeopleFixture;

Q_DECLARE_METATYPE(SQL_tools::PendingSend)

namespace
{
const QString Kept = QStringLiteral("prefAge:needed;prefMeasureUnit:inch");
const QString OnCloud = QStringLiteral("prefAge:useless");

QString cloudText(uint idSociete)
{
    return adminValue(
        true, QStringLiteral("preferences"), QStringLiteral("societeData"), QStringLiteral("WHERE idSociete = %1").arg(idSociete))
        .toString();
}

void forgetMark()
{
    QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).remove(SQL_tools::PendingPreferencesSetting);
}
} // namespace

class tst_PendingPreferences : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<SQL_tools> sql;

    void keepHere(uint idSociete, const QString& text)
    {
        QVERIFY(TestDbServer::execLocal(QStringLiteral("REPLACE INTO societeData (idSociete, preferences) VALUES (%1, '%2')")
                                            .arg(idSociete)
                                            .arg(text)));
    }
    // A check on the network pool, as the roads run it, and the send it
    // started, waited for.
    QDate check()
    {
        const QDate date = sql->startCloudCheck(SQL_tools::CloudCheck::DatabaseOnly).result();
        waitForSend();
        return date;
    }
    void waitForSend()
    {
        QElapsedTimer clock;
        clock.start();
        while (sql->isSendingPendingEdits() && clock.elapsed() < 60000)
            QTest::qWait(20);
    }
    // This computer's company row, as the program's start finds it.
    static bool ownCompanyHere(uint idSocieteCloud, const QString& login)
    {
        return TestDbServer::execLocal(QStringLiteral("DELETE FROM societe"))
            && TestDbServer::execLocal(
                QStringLiteral("INSERT INTO societe (nom, login, idCloud, type, nb_util) VALUES ('Ici', '%1', %2, '0', 1)")
                    .arg(login)
                    .arg(idSocieteCloud));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Notice>();
        QVERIFY(TestDbServer::start());
    }
    void init()
    {
        forgetMark();
        QVERIFY(freshLocal(sql));
        QVERIFY(setUpCloud(*sql));
        QVERIFY(ownCompanyHere(OwnSociete, Login));
        QVERIFY(TestDbServer::execCloud(QStringLiteral("INSERT INTO societeData VALUES (1, '%1'), (2, 'alpha:1')").arg(OnCloud)));
    }
    void cleanup()
    {
        forgetMark();
        sql.reset();
    }

    // Rows: what is marked and kept here, and what a check that answers
    // leaves on the cloud and in the mark.
    void checkSendsTheMarkedText_data()
    {
        QTest::addColumn<uint>("marked");
        QTest::addColumn<bool>("keptHere");
        QTest::addColumn<QString>("ownAfter");
        QTest::addColumn<QString>("alphaAfter");
        QTest::addColumn<uint>("markAfter");
        QTest::addColumn<int>("notices");
        QTest::newRow("own company: sent, told") << OwnSociete << true << Kept << "alpha:1" << 0u << 1;
        QTest::newRow("nothing marked: nothing sent") << 0u << true << OnCloud << "alpha:1" << 0u << 0;
        // A mark whose text went (a restore) has nothing to send: the cloud's
        // text is never blanked.
        QTest::newRow("no text here: mark dropped") << OwnSociete << false << OnCloud << "alpha:1" << 0u << 0;
        // Another company's mark is its own program's: neither sent nor dropped here.
        QTest::newRow("another company: mark left") << LaboAlpha << true << OnCloud << "alpha:1" << LaboAlpha << 0;
    }
    void checkSendsTheMarkedText()
    {
        QFETCH(uint, marked);
        QFETCH(bool, keptHere);
        QFETCH(QString, ownAfter);
        QFETCH(QString, alphaAfter);
        QFETCH(uint, markAfter);
        QFETCH(int, notices);
        if (keptHere) {
            keepHere(OwnSociete, Kept);
            keepHere(LaboAlpha, Kept);
        }
        SQL_tools::markPreferencesPending(marked);
        QCOMPARE(SQL_tools::pendingPreferencesCompany(), marked);
        QSignalSpy told(sql.data(), &SQL_tools::notice);
        QVERIFY(check().isValid());
        QCOMPARE(cloudText(OwnSociete), ownAfter);
        QCOMPARE(cloudText(LaboAlpha), alphaAfter);
        QCOMPARE(SQL_tools::pendingPreferencesCompany(), markAfter);
        QCOMPARE(told.size(), notices);
        if (notices)
            QCOMPARE(told.first().first().value<Notice>().title, SQL_tools::pendingPreferencesSentNotice().title);
        QCOMPARE(PeopleFixture::cloudCount(QStringLiteral("societeData")), 2);
        // A second check finds nothing left.
        QVERIFY(check().isValid());
        QCOMPARE(told.size(), notices);
    }

    // Two data folders under one settings store: the first company's
    // preferences wait marked while the other company's program runs and
    // checks (its own are sent, the first's are left), and go at the first
    // company's next check, told.
    void anotherCompanysProgramLeavesTheMark()
    {
        const QString otherLogin = QStringLiteral("0cabinet-autre");
        const QString otherCredential = QStringLiteral("autre-cred");
        QVERIFY(TestDbServer::addCloudAccount(otherLogin, otherCredential));
        keepHere(OwnSociete, Kept);
        SQL_tools::markPreferencesPending(OwnSociete);

        // The other company's program starts under the same settings.
        sql.reset();
        QVERIFY(ownCompanyHere(OtherSociete, otherLogin));
        keepHere(OtherSociete, QStringLiteral("prefAge:useless;autre:1"));
        sql.reset(new SQL_tools);
        sql->setLogin(otherLogin);
        sql->setCredential(otherCredential);
        SQL_tools::markPreferencesPending(OtherSociete);
        QCOMPARE(SQL_tools::pendingPreferencesCompanies(), QList<uint>({ OwnSociete, OtherSociete }));
        QSignalSpy toldOther(sql.data(), &SQL_tools::notice);
        QVERIFY(check().isValid());
        QCOMPARE(cloudText(OtherSociete), QStringLiteral("prefAge:useless;autre:1"));
        QCOMPARE(toldOther.size(), 1);
        QCOMPARE(SQL_tools::pendingPreferencesCompanies(), QList<uint>({ OwnSociete }));
        QCOMPARE(cloudText(OwnSociete), OnCloud);

        // The first company's program again: its next check sends them.
        sql.reset();
        QVERIFY(ownCompanyHere(OwnSociete, Login));
        sql.reset(new SQL_tools);
        sql->setLogin(Login);
        sql->setCredential(Credential);
        QSignalSpy told(sql.data(), &SQL_tools::notice);
        QVERIFY(check().isValid());
        QCOMPARE(cloudText(OwnSociete), Kept);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().first().value<Notice>().title, SQL_tools::pendingPreferencesSentNotice().title);
        QCOMPARE(SQL_tools::pendingPreferencesCompanies(), QList<uint>());
    }

    // The mark as an older program wrote it (one id) is read and taken away
    // as before.
    void olderMarkIsRead()
    {
        keepHere(OwnSociete, Kept);
        QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"))
            .setValue(SQL_tools::PendingPreferencesSetting, OwnSociete);
        QCOMPARE(SQL_tools::pendingPreferencesCompanies(), QList<uint>({ OwnSociete }));
        QVERIFY(check().isValid());
        QCOMPARE(cloudText(OwnSociete), Kept);
        QVERIFY(!QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"))
                     .contains(SQL_tools::PendingPreferencesSetting));
    }

    // A check that does not answer sends nothing; the mark waits.
    void silentCloudKeepsTheMark()
    {
        keepHere(OwnSociete, Kept);
        SQL_tools::markPreferencesPending(OwnSociete);
        const QString login = sql->getLogin();
        makeCloudUnreachable(*sql);
        QSignalSpy told(sql.data(), &SQL_tools::notice);
        QVERIFY(!check().isValid());
        QCOMPARE(SQL_tools::pendingPreferencesCompany(), OwnSociete);
        QCOMPARE(told.size(), 0);
        sql->setLogin(login);
        sql->setCredential(Credential);
        QVERIFY(check().isValid());
        QCOMPARE(cloudText(OwnSociete), Kept);
        QCOMPARE(told.size(), 1);
    }

    // The cloud answers the check and holds the write: the send is cut, the
    // mark stays; the held write the server makes later and the next send
    // write the same row, once.
    void heldWriteKeepsTheMarkAndOneRow()
    {
        keepHere(OwnSociete, Kept);
        SQL_tools::markPreferencesPending(OwnSociete);
        {
            CloudTableLock lock(QStringLiteral("societeData"));
            QVERIFY(lock.isLocked());
            const SQL_tools::PendingSend sent
                = QtConcurrent::run([this] { return sql->sendPendingPreferences(); }).result();
            QCOMPARE(sent, SQL_tools::PendingSend::NotSent);
            QCOMPARE(SQL_tools::pendingPreferencesCompany(), OwnSociete);
        }
        QVERIFY(check().isValid());
        QCOMPARE(SQL_tools::pendingPreferencesCompany(), 0u);
        QCOMPARE(cloudText(OwnSociete), Kept);
        QCOMPARE(PeopleFixture::cloudCount(QStringLiteral("societeData"), QStringLiteral("WHERE idSociete = 1")), 1);
    }

    // A save that sends them itself holds them: a check meanwhile leaves them.
    void heldBySaveLeftByTheCheck()
    {
        keepHere(OwnSociete, Kept);
        SQL_tools::holdPendingPreferences(true);
        SQL_tools::markPreferencesPending(OwnSociete);
        QVERIFY(check().isValid());
        QCOMPARE(cloudText(OwnSociete), OnCloud);
        QCOMPARE(SQL_tools::pendingPreferencesCompany(), OwnSociete);
        SQL_tools::holdPendingPreferences(false);
        QVERIFY(check().isValid());
        QCOMPARE(cloudText(OwnSociete), Kept);
    }

    // Marked again while a send runs (a newer save): the send does not take
    // the newer mark away.
    void markedAgainDuringASendStays()
    {
        keepHere(OwnSociete, Kept);
        SQL_tools::markPreferencesPending(OwnSociete);
        QFuture<SQL_tools::PendingSend> sending;
        {
            CloudTableLock lock(QStringLiteral("societeData"));
            sending = QtConcurrent::run([this] { return sql->sendPendingPreferences(); });
            QTest::qWait(300);
            keepHere(OwnSociete, QStringLiteral("prefAge:recommended"));
            SQL_tools::markPreferencesPending(OwnSociete);
        }
        sending.waitForFinished();
        QCOMPARE(SQL_tools::pendingPreferencesCompany(), OwnSociete);
        QVERIFY(check().isValid());
        QCOMPARE(cloudText(OwnSociete), QStringLiteral("prefAge:recommended"));
        QCOMPARE(SQL_tools::pendingPreferencesCompany(), 0u);
    }

    // Two checks while the send holds: neither waits on it (the send runs on
    // a task of its own), and it is made once.
    void twoChecksSendOnce()
    {
        keepHere(OwnSociete, Kept);
        SQL_tools::markPreferencesPending(OwnSociete);
        QSignalSpy told(sql.data(), &SQL_tools::notice);
        {
            CloudTableLock lock(QStringLiteral("societeData"));
            for (int n = 0; n < 2; ++n) {
                QElapsedTimer clock;
                clock.start();
                QVERIFY(sql->startCloudCheck(SQL_tools::CloudCheck::DatabaseOnly).result().isValid());
                // The check did not wait on the held send.
                QVERIFY2(clock.elapsed() < TimeBounds::PromptMs, qPrintable(QString::number(clock.elapsed())));
                QVERIFY(sql->isSendingPendingEdits());
            }
        }
        waitForSend();
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(cloudText(OwnSociete), Kept);
        QCOMPARE(SQL_tools::pendingPreferencesCompany(), 0u);
    }

    // The mark outlives the program: a new start's first check sends them.
    void markSurvivesTheRun()
    {
        keepHere(OwnSociete, Kept);
        SQL_tools::markPreferencesPending(OwnSociete);
        sql.reset();
        sql.reset(new SQL_tools);
        sql->setLogin(Login);
        sql->setCredential(Credential);
        QCOMPARE(SQL_tools::pendingPreferencesCompany(), OwnSociete);
        QVERIFY(check().isValid());
        QCOMPARE(cloudText(OwnSociete), Kept);
    }
};

QTEST_GUILESS_MAIN(tst_PendingPreferences)
#include "tst_pendingpreferences.moc"
