// A case goes to the cloud once: a send cut after its cloud row was written
// and then tried again, two sends of the same case at the same time, a case
// that has left preparation sent again; each leaves one cloud case and one
// order row at most.
#include "cloud/cloudexchange.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "store/cloudsendparams.h"
#include "store/sql_tools.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/cloud/sendcase.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/testdbserver.h"

#include <QtConcurrent>
#include <QtTest>

#include <atomic>

using namespace CloudFixture;
using namespace SendCase;

namespace
{
int cloudCount(const QString& table, const QString& where = QString())
{
    return cloudRead(QStringLiteral("SELECT COUNT(*) FROM %1 %2").arg(table, where)).toInt();
}
} // namespace

class tst_SendOnce : public QObject
{
    Q_OBJECT

private:
    CloudRig rig;
    QScopedPointer<SQL_tools> sql;
    std::atomic<int> stops { 0 };

    // The send as a pool task, as the editor's road runs it.
    void send(const CloudSendParams& params = caseToSend())
    {
        CloudExchange exchange(sql.data());
        QtConcurrent::run([&] { exchange.sendFicheToCloud(params); }).waitForFinished();
    }
    static bool execCloud(const char* statement) { return TestDbServer::execCloud(QString::fromLatin1(statement)); }
    static void dropTriggers()
    {
        execCloud("DROP TRIGGER IF EXISTS refuse_case_delete;\nDROP TRIGGER IF EXISTS refuse_order_delete");
        TestDbServer::execLocal(QStringLiteral("DROP TRIGGER IF EXISTS refuse_local"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestDbServer::start());
        QVERIFY(rig.start());
    }

    void init()
    {
        dropTriggers();
        QVERIFY(TestDbServer::resetLocal());
        TestDbServer::applySettings();
        rig.applyStorageSettings();
        sql.reset(new SQL_tools);
        QVERIFY(resetCloudFor(*sql));
        sql->setVersion(1.201f);
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO societe (idSocieteCloud, nom, login, type) VALUES (%1, 'Cabinet', '%4', '0'), "
                           "(%2, 'Labo', '%5', '1'), (%3, 'Autre labo', '1autre', '1')")
                .arg(PracticeId)
                .arg(LabId)
                .arg(OtherLabId)
                .arg(PracticeLogin, LabLogin)));
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("INSERT INTO fiche (idFiche, avancement, nom) VALUES (%1, 0, 'Durand')").arg(LocalCase)));
        rig.server()->setFailingObject(QString());
        for (uint id = 1; id <= 3; ++id)
            for (const QString& suffix : CloudObjectName::allSuffixes())
                sql->getCloudStorage()->deleteObject(CloudObjectName::make(id, suffix));
        stops = 0;
        connect(
            sql.data(), &SQL_tools::ficheloadingStop, sql.data(), [this] { ++stops; }, Qt::DirectConnection);
    }

    void cleanup()
    {
        dropTriggers();
        sql.reset();
    }

    // Rows: where the first send was cut (its clean-up refused, as when the
    // program ended there), and what the laboratory did meanwhile. The send
    // tried again takes over the case left on the cloud: one cloud case, one
    // order row, the local case linked to it.
    void cutSendTriedAgain_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<uint>("laboratory");
        QTest::addColumn<int>("cases");
        QTest::newRow("cut before publishing") << "upload" << "" << LabId << 1;
        QTest::newRow("cut before the local update") << "local" << "" << LabId << 1;
        QTest::newRow("cut before the local update, fetched meanwhile") << "local" << "fetched" << LabId << 1;
        // The one left at the first laboratory is not this send's to take.
        QTest::newRow("fetched meanwhile, now sent to another laboratory")
            << "local"
            << "fetched" << OtherLabId << 2;
    }
    void cutSendTriedAgain()
    {
        QFETCH(QString, cut);
        QFETCH(QString, meanwhile);
        QFETCH(uint, laboratory);
        QFETCH(int, cases);
        QVERIFY(execCloud("CREATE TRIGGER refuse_case_delete BEFORE DELETE ON fiche FOR EACH ROW SIGNAL SQLSTATE "
                          "'45000' SET MESSAGE_TEXT = 'refused';\nCREATE TRIGGER refuse_order_delete BEFORE DELETE ON "
                          "commandes FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
        if (cut == QLatin1String("upload"))
            rig.server()->setFailingObject(QStringLiteral("1_ct4"));
        else
            QVERIFY(TestDbServer::execLocal("CREATE TRIGGER refuse_local BEFORE UPDATE ON fiche FOR EACH ROW "
                                            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
        send();
        QCOMPARE(cloudCount(QStringLiteral("fiche")), 1);
        QCOMPARE(localRead(QStringLiteral("SELECT avancement FROM fiche")).toInt(), 0);
        const uint left = cloudRead(QStringLiteral("SELECT idFicheCloud FROM fiche")).toUInt();

        dropTriggers();
        rig.server()->setFailingObject(QString());
        if (meanwhile == QLatin1String("fetched"))
            QVERIFY(TestDbServer::execCloud(QStringLiteral("UPDATE fiche SET send = 1")));
        CloudSendParams again = caseToSend();
        again.ints[CloudSendParams::IdCloudSociete2] = int(laboratory);
        send(again);

        QCOMPARE(stops.load(), 2);
        QCOMPARE(cloudCount(QStringLiteral("fiche")), cases);
        const uint linked = localRead(QStringLiteral("SELECT idCloudFiche FROM fiche")).toUInt();
        QCOMPARE(localRead(QStringLiteral("SELECT avancement FROM fiche")).toInt(), 1);
        QCOMPARE(linked == left, cases == 1);
        QCOMPARE(cloudRead(QStringLiteral("SELECT idCloudSociete2 FROM fiche WHERE idFicheCloud = %1").arg(linked))
                     .toUInt(),
            laboratory);
        QCOMPARE(cloudCount(QStringLiteral("commandes"), QStringLiteral("WHERE idCloudFiche = %1").arg(linked)), 1);
        QCOMPARE(cloudCount(QStringLiteral("commandes")), cut == QLatin1String("upload") ? 1 : cases);
        QCOMPARE(rig.objectsOf(linked, CloudObjectName::sentSuffixes()), CloudObjectName::sentSuffixes());
    }

    // A second send of the case while the first one waits on the cloud (its
    // table held): refused at once, without a transfer of its own; the
    // first goes on once the cloud answers.
    void secondSendWhileTheFirstWaits()
    {
        CloudTableLock lock(QStringLiteral("fiche"));
        QVERIFY(lock.isLocked());
        CloudExchange first(sql.data());
        CloudExchange second(sql.data());
        const CloudSendParams params = caseToSend();
        QFuture<uint> one = QtConcurrent::run([&] { return first.sendFicheToCloud(params); });
        QTest::qWait(300);
        QFuture<uint> two = QtConcurrent::run([&] { return second.sendFicheToCloud(params); });
        QTest::qWait(700);
        const bool secondEndedAtOnce = two.isFinished();
        QVERIFY(lock.unlock());
        one.waitForFinished();
        two.waitForFinished();
        QVERIFY(secondEndedAtOnce);
        QCOMPARE(stops.load(), 1);
        QCOMPARE(cloudCount(QStringLiteral("fiche")), 1);
        QCOMPARE(cloudCount(QStringLiteral("commandes")), 1);
        QCOMPARE(localRead(QStringLiteral("SELECT avancement FROM fiche")).toInt(), 1);
    }

    // A case that already left preparation (sent by another road meanwhile)
    // is not sent again: nothing written on the cloud nor here.
    void caseSentAlreadyIsNotSentAgain()
    {
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("UPDATE fiche SET avancement = 1, idCloudFiche = 40 WHERE idFiche = %1").arg(LocalCase)));
        send();
        QCOMPARE(cloudCount(QStringLiteral("fiche")), 0);
        QCOMPARE(cloudCount(QStringLiteral("commandes")), 0);
        QCOMPARE(localRead(QStringLiteral("SELECT idCloudFiche FROM fiche")).toUInt(), 40u);
    }
};

QTEST_GUILESS_MAIN(tst_SendOnce)
#include "tst_sendonce.moc"
