// Preferences kept on this computer that the cloud did not take: marked until
// a check that answers sends them, once, told by a notice; a send cut by a
// held cloud leaves the mark; a mark survives the program's end; a send
// never doubles the cloud row, never blanks it, never writes another
// company's row.

#include "store/sql_tools.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"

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
    // A check on the network pool, as the roads run it.
    QDate check() { return sql->startCloudCheck(SQL_tools::CloudCheck::DatabaseOnly).result(); }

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
        QTest::addColumn<int>("notices");
        QTest::newRow("own company: sent, told") << OwnSociete << true << Kept << "alpha:1" << 1;
        QTest::newRow("nothing marked: nothing sent") << 0u << true << OnCloud << "alpha:1" << 0;
        // A mark whose text went (a restore) has nothing to send: the cloud's
        // text is never blanked.
        QTest::newRow("no text here: mark dropped") << OwnSociete << false << OnCloud << "alpha:1" << 0;
        // Another company's row is refused by the cloud write itself.
        QTest::newRow("another company: mark dropped") << LaboAlpha << true << OnCloud << "alpha:1" << 0;
    }
    void checkSendsTheMarkedText()
    {
        QFETCH(uint, marked);
        QFETCH(bool, keptHere);
        QFETCH(QString, ownAfter);
        QFETCH(QString, alphaAfter);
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
        QCOMPARE(SQL_tools::pendingPreferencesCompany(), 0u);
        QCOMPARE(told.size(), notices);
        if (notices)
            QCOMPARE(told.first().first().value<Notice>().title, SQL_tools::pendingPreferencesSentNotice().title);
        QCOMPARE(PeopleFixture::cloudCount(QStringLiteral("societeData")), 2);
        // A second check finds nothing left.
        QVERIFY(check().isValid());
        QCOMPARE(told.size(), notices);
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

    // Two checks at once: one sends, the other leaves it to the first.
    void twoChecksSendOnce()
    {
        keepHere(OwnSociete, Kept);
        SQL_tools::markPreferencesPending(OwnSociete);
        QSignalSpy told(sql.data(), &SQL_tools::notice);
        QFuture<QDate> first;
        {
            CloudTableLock lock(QStringLiteral("societeData"));
            first = sql->startCloudCheck(SQL_tools::CloudCheck::DatabaseOnly);
            QTest::qWait(500);
            QElapsedTimer clock;
            clock.start();
            QVERIFY(check().isValid());
            // The second check did not wait on the held send.
            QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(!first.isFinished());
        }
        QVERIFY(first.result().isValid());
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
