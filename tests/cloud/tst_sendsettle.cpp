// A send whose landing is not known is marked from just before its case is
// published until the local case took it or the cloud case was withdrawn;
// the next check that answers settles a mark left: found published, the case
// is sent here; found unpublished, withdrawn; found nowhere, the mark goes.
// A send given up before its publishing publishes nothing.
#include "cloud/cloudexchange.h"
#include "cloudstorage/cloud_object_name.h"
#include "core/roadpulse.h"
#include "store/cloudsendparams.h"
#include "store/sendmarks.h"
#include "store/sql_tools.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/cloud/sendcase.h"
#include "tests/support/testdbserver.h"

#include <QtConcurrent>
#include <QtTest>

using namespace CloudFixture;
using namespace SendCase;

namespace
{
constexpr uint OtherCompany = 5;
const QString Created = QStringLiteral("2021-02-01 09:30:00");

int cloudCount(const QString& table, const QString& where = QString())
{
    return cloudRead(QStringLiteral("SELECT COUNT(*) FROM %1 %2").arg(table, where)).toInt();
}
} // namespace

class tst_SendSettle : public QObject
{
    Q_OBJECT

private:
    CloudRig rig;
    QScopedPointer<SQL_tools> sql;

    static bool execCloud(const QString& statement) { return TestDbServer::execCloud(statement); }
    static void dropTriggers()
    {
        execCloud(QStringLiteral("DROP TRIGGER IF EXISTS refuse_case_delete"));
        TestDbServer::execLocal(QStringLiteral("DROP TRIGGER IF EXISTS refuse_local"));
    }

    // The send as a pool task working for a road; stopped: the road was
    // given up before the task began.
    CloudExchange::SendResult send(bool stopped = false)
    {
        SQL_tools* tools = sql.data();
        return QtConcurrent::run([tools, stopped] {
            auto pulse = std::make_shared<KvRoadPulse>();
            if (stopped)
                pulse->requestStop();
            const KvRoad::Scope scope(pulse);
            return CloudExchange(tools).sendCase(caseToSend());
        }).result();
    }

    QList<uint> settle(uint company = PracticeId)
    {
        SQL_tools* tools = sql.data();
        return QtConcurrent::run([tools, company] { return CloudExchange(tools).settleSendsUnderWay(company); })
            .result();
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
        KvConfig::remove(KvConfig::Key::SendsUnderWay);
        QVERIFY(TestDbServer::resetLocal());
        TestDbServer::applySettings();
        rig.applyStorageSettings();
        sql.reset(new SQL_tools);
        QVERIFY(resetCloudFor(*sql));
        sql->setVersion(1.201f);
        QVERIFY(execCloud(
            QStringLiteral("INSERT INTO societe (idSocieteCloud, nom, login, type) VALUES (%1, 'Cabinet', '%3', '0'), "
                           "(%2, 'Labo', '%4', '1')")
                .arg(PracticeId)
                .arg(LabId)
                .arg(PracticeLogin, LabLogin)));
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("INSERT INTO fiche (idFiche, avancement, nom, idCloudUser1, idCloudSociete, date_creation) "
                           "VALUES (%1, 0, 'Durand', %2, %3, '%4')")
                .arg(LocalCase)
                .arg(PracticeUser)
                .arg(PracticeId)
                .arg(Created)));
    }

    void cleanup()
    {
        dropTriggers();
        sql.reset();
        KvConfig::remove(KvConfig::Key::SendsUnderWay);
    }

    // A send that published its case and could neither move the local case
    // nor withdraw the cloud one (both refused, as when the program ended
    // there) leaves its mark and says its landing is not known; the next
    // settling finds the case published and sends it here, with one order.
    void publishedSendLeftUnknownIsSettledSent()
    {
        QVERIFY(execCloud(QStringLiteral("CREATE TRIGGER refuse_case_delete BEFORE DELETE ON fiche FOR EACH ROW "
                                         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")));
        QVERIFY(TestDbServer::execLocal(QStringLiteral("CREATE TRIGGER refuse_local BEFORE UPDATE ON fiche FOR EACH "
                                                       "ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")));
        const CloudExchange::SendResult result = send();
        QCOMPARE(int(result.status), int(CloudExchange::SendResult::Status::Uncertain));
        QVERIFY(SendMarks::contains(PracticeId, LocalCase));
        QCOMPARE(cloudCount(QStringLiteral("fiche"), QStringLiteral("WHERE idCloudSociete2 = %1").arg(LabId)), 1);

        dropTriggers();
        QCOMPARE(settle(), QList<uint>({ LocalCase }));
        QVERIFY(!SendMarks::contains(PracticeId, LocalCase));
        const uint cloudCase = cloudRead(QStringLiteral("SELECT idFicheCloud FROM fiche")).toUInt();
        QCOMPARE(localRead(QStringLiteral("SELECT avancement FROM fiche")).toInt(), 1);
        QCOMPARE(localRead(QStringLiteral("SELECT idCloudFiche FROM fiche")).toUInt(), cloudCase);
        QCOMPARE(localRead(QStringLiteral("SELECT idCloudSociete2 FROM fiche")).toUInt(), LabId);
        QCOMPARE(cloudCount(QStringLiteral("commandes")), 1);
        // Settled once: nothing left to do.
        QCOMPARE(settle(), QList<uint>());
        QCOMPARE(cloudCount(QStringLiteral("commandes")), 1);
    }

    // A road given up before the send publishes: the unpublished case and
    // its pictures are withdrawn, no mark is left, nothing here changed.
    void givenUpBeforePublishingPublishesNothing()
    {
        const CloudExchange::SendResult result = send(true);
        QCOMPARE(int(result.status), int(CloudExchange::SendResult::Status::Failed));
        QCOMPARE(cloudCount(QStringLiteral("fiche")), 0);
        QCOMPARE(cloudCount(QStringLiteral("commandes")), 0);
        QCOMPARE(localRead(QStringLiteral("SELECT avancement FROM fiche")).toInt(), 0);
        QVERIFY(!SendMarks::contains(PracticeId, LocalCase));
    }

    // A send that went whole clears its mark.
    void sentCaseLeavesNoMark()
    {
        QCOMPARE(int(send().status), int(CloudExchange::SendResult::Status::Sent));
        QVERIFY(!SendMarks::contains(PracticeId, LocalCase));
        QCOMPARE(cloudCount(QStringLiteral("commandes")), 1);
    }

    // Rows: a mark left, and what the cloud and this computer hold.
    void markSettled_data()
    {
        QTest::addColumn<QString>("cloud");
        QTest::addColumn<int>("localState");
        QTest::addColumn<uint>("markedCompany");
        QTest::addColumn<bool>("sentHere");
        QTest::addColumn<bool>("markLeft");
        QTest::addColumn<int>("cloudCases");
        QTest::newRow("nothing on the cloud") << "" << 0 << PracticeId << false << false << 0;
        QTest::newRow("left unpublished") << "unpublished" << 0 << PracticeId << false << false << 0;
        QTest::newRow("published") << "published" << 0 << PracticeId << true << false << 1;
        QTest::newRow("sent here already") << "published" << 1 << PracticeId << false << false << 1;
        // Another company's program shares the settings: its mark is not ours.
        QTest::newRow("another company's mark") << "published" << 0 << OtherCompany << false << true << 1;
    }
    void markSettled()
    {
        QFETCH(QString, cloud);
        QFETCH(int, localState);
        QFETCH(uint, markedCompany);
        QFETCH(bool, sentHere);
        QFETCH(bool, markLeft);
        QFETCH(int, cloudCases);
        if (!cloud.isEmpty())
            QVERIFY(execCloud(QStringLiteral("INSERT INTO fiche (avancement, idCloudUser1, idCloudSociete, "
                                             "idCloudSociete2, idFiche, nom_societe2, date_creation, VARCHAR1) VALUES "
                                             "(1, %1, %2, %3, %4, 'Labo Test', '%5', 'numBonCommande:')")
                                  .arg(PracticeUser)
                                  .arg(PracticeId)
                                  .arg(cloud == QLatin1String("published") ? LabId : 0)
                                  .arg(LocalCase)
                                  .arg(Created)));
        QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET avancement = %1").arg(localState)));
        SendMarks::add(markedCompany, LocalCase);

        const QList<uint> landed = settle();
        QCOMPARE(landed.contains(LocalCase), sentHere);
        QCOMPARE(SendMarks::contains(markedCompany, LocalCase), markLeft);
        QCOMPARE(cloudCount(QStringLiteral("fiche")), cloudCases);
        QCOMPARE(localRead(QStringLiteral("SELECT avancement FROM fiche")).toInt(), sentHere ? 1 : localState);
        QCOMPARE(cloudCount(QStringLiteral("commandes")), sentHere ? 1 : 0);
        if (sentHere)
            QCOMPARE(localRead(QStringLiteral("SELECT idCloudFiche FROM fiche")).toUInt(),
                cloudRead(QStringLiteral("SELECT idFicheCloud FROM fiche")).toUInt());
    }
};

QTEST_MAIN(tst_SendSettle)
#include "tst_sendsettle.moc"
