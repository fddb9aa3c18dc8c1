// The record of a laboratory's ship, a practice's finish and the deadlines'
// validation and archiving, in the real main window against the test cloud:
// the case's local copy goes only once its archive stands whole in the
// archive folder. An archive that cannot be put in place (its folder moved
// away while the cloud's case table held the step) keeps the case, and the
// next refresh writes that archive and lets the copy go. A step whose held
// statement outlived its road and landed later is completed by the refresh
// in the same way, once.

#include "cloud/begunsteps.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "dispatch/ui/sendfichedialog.h"
#include "order/orderdeadlines.h"
#include "tests/app/archivefixture.h"
#include "tests/app/labfixture.h"
#include "tests/support/bannertexts.h"
#include "tests/support/cloudtablelock.h"
#include "widgets/messenger.h"

#include <QPointer>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;
using namespace ArchiveFixture;

namespace
{
constexpr uint CloudCase = 5;
const QString ArchiveKept = QStringLiteral("L'archive de la fiche n'a pas pu être écrite. La fiche est conservée.");

// Calls what() once, on the window's loop, the first time when() holds
// (polled every 10 ms from when it is made).
class OnceWhen
{
public:
    OnceWhen(std::function<bool()> when, std::function<void()> what)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, when, what] {
            if (m_done || !when())
                return;
            m_done = true;
            what();
        });
        m_poll.start(10);
    }
    bool done() const { return m_done; }

private:
    QTimer m_poll;
    bool m_done = false;
};
} // namespace

class tst_StepRecords : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0;

    void buildList() { rebuildCaseList(window.get()); }
    QStringList inTheArchive(const QString& ending) const { return filesEndingWith(servers.archive.path(), ending); }
    void verifyArchives(int count) { ArchiveFixture::verifyArchives(servers.archive.path(), count); }
    // The step's case: the laboratory's order taken by its user (ship,
    // validation when past its realisation deadline), or its own order
    // shipped back (finish, archiving when past its validation deadline).
    uint addCaseFor(const QString& road)
    {
        Exchanged c;
        c.idCloud = CloudCase;
        c.idFiche = CloudCase;
        c.days = 1;
        if (road == QLatin1String("ship") || road == QLatin1String("validation")) {
            c.user2 = UserCloud;
            if (road == QLatin1String("validation"))
                c.days = 30;
        } else {
            c.ownSent = true;
            c.avancement = 2;
            c.user2 = 78;
            if (road == QLatin1String("archiving"))
                c.days = 12;
        }
        return addExchanged(lab, c);
    }
    // Whether the step's cloud change is there.
    bool stepLanded(const QString& road) const
    {
        return road == QLatin1String("ship") || road == QLatin1String("validation")
            ? cloudValue(QStringLiteral("avancement"), CloudCase).toInt() == 2
            : cloudValue(QStringLiteral("COUNT(*)"), CloudCase).toInt() == 0;
    }
    // The ship or the finish asked from the case's editor, its question
    // answered; returns once it is told not done (a box) or the case has gone.
    void askFromTheEditor(const QString& road, DialogAnswers& answers)
    {
        ArchiveFixture::askShipOrFinish(*window, openEditor(*window, CloudCase), road, answers, CloudCase,
            [this] { return !localExists(CloudCase); });
    }
    void refreshOnce() { ArchiveFixture::refreshOnce(*window); }

private slots:
    void initTestCase() { QVERIFY(servers.start()); }
    void init()
    {
        QVERIFY(servers.reset(&lab));
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO utilisateur (idUtilisateurCloud, nom, prenom, idSocieteCloud) VALUES (%1, "
                           "'Martin', 'Paul', %2)")
                .arg(SenderUser)
                .arg(Sender)));
    }
    void cleanup()
    {
        closeWindow(window);
        OrderDeadlines::setClock({});
    }

    // The step held by the case table once its archive is painted; the
    // archive's folder moved away meanwhile, the table freed: the step lands
    // on the cloud, its archive cannot be put in place, and the case stays,
    // told. The next refresh writes its archive once and the copy goes.
    void archiveNotPutInPlaceKeepsTheCase_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("ship") << "ship";
        QTest::newRow("finish") << "finish";
        QTest::newRow("deadline's validation") << "validation";
        QTest::newRow("deadline's archiving") << "archiving";
    }
    void archiveNotPutInPlaceKeepsTheCase()
    {
        QFETCH(QString, road);
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        QCOMPARE(addCaseFor(road), CloudCase);
        const bool deadline = road == QLatin1String("validation") || road == QLatin1String("archiving");
        if (!deadline)
            buildList();

        CloudTableLock lock(QStringLiteral("fiche"));
        QVERIFY(lock.isLocked());
        // Once the step waits on the table with its archive painted: the
        // archive's folder goes elsewhere, then the table is freed.
        QString moved;
        OnceWhen step(
            [&] {
                const bool waits = deadline ? CloudRoad::isRunning(QStringLiteral("order-deadlines"))
                                            : window->transfersRunning().contains(CloudCase);
                return waits && inTheArchive(QStringLiteral(".part")).size() == 1;
            },
            [&] {
                const QString folder = QFileInfo(inTheArchive(QStringLiteral(".part")).first()).absolutePath();
                moved = folder + QStringLiteral("-moved");
                QVERIFY(QDir().rename(folder, moved));
                QVERIFY(lock.unlock());
            });
        if (deadline)
            buildList();
        else
            askFromTheEditor(road, answers);
        QVERIFY(step.done());
        QTRY_VERIFY(!CloudRoad::anyRunning());

        QVERIFY(stepLanded(road));
        QVERIFY(localExists(CloudCase));
        if (deadline) {
            const QString told = QStringLiteral("L'archive de la fiche %1 n'a pas pu être écrite : la fiche est "
                                                "conservée.")
                                     .arg(CloudCase);
            QVERIFY2(bannerTexts(window->findChild<messenger*>()).contains(told),
                qPrintable(bannerTexts(window->findChild<messenger*>()).join('\n')));
        } else {
            QVERIFY2(boxLines(answers).contains(QStringLiteral("Erreur: ") + ArchiveKept),
                qPrintable(boxLines(answers).join('\n')));
        }
        // What the painting left where it was moved is this test's.
        QVERIFY(QDir(moved).removeRecursively());
        verifyArchives(0);

        refreshOnce();
        QVERIFY(!localExists(CloudCase));
        QVERIFY(stepLanded(road));
        verifyArchives(1);
        refreshOnce();
        buildList();
        verifyArchives(1);
    }

    // A ship or a finish whose statement the held case table keeps past its
    // road: told not done, the case here, no archive. Its change then lands
    // on the cloud with the order row left as a program ended before writing
    // it leaves it (a ship's, then maybe the practice's finish over it); the
    // next refresh completes the step whole: its archive once, the order row
    // as the step writes it, a finished case's objects gone, the copy gone.
    void stepLandedAfterItsRoadIsCompletedByTheRefresh_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("thenFinished");
        QTest::newRow("ship") << "ship" << false;
        QTest::newRow("finish") << "finish" << false;
        QTest::newRow("ship, then the practice's finish") << "ship" << true;
    }
    void stepLandedAfterItsRoadIsCompletedByTheRefresh()
    {
        QFETCH(QString, road);
        QFETCH(bool, thenFinished);
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        QCOMPARE(addCaseFor(road), CloudCase);
        for (const QString& suffix : CloudObjectName::allSuffixes())
            servers.rig.server()->putObject(BuildLabel, CloudObjectName::make(CloudCase, suffix), "bytes");
        buildList();
        {
            CloudTableLock lock(QStringLiteral("fiche"));
            QVERIFY(lock.isLocked());
            askFromTheEditor(road, answers);
            QVERIFY(localExists(CloudCase));
            verifyArchives(0);
        }
        QTRY_VERIFY(!CloudRoad::anyRunning());
        // The held statement may have landed as the lock went; else its change is put there.
        const bool ship = road == QLatin1String("ship");
        if (!stepLanded(road))
            QVERIFY(TestDbServer::execCloud((ship ? QStringLiteral("UPDATE fiche SET avancement = 2, date_modif = "
                                                                   "UTC_TIMESTAMP() WHERE idFicheCloud = %1")
                                                  : QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = %1"))
                                                .arg(CloudCase)));
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("UPDATE commandes SET etat = %1, dateRealisation = NULL WHERE idCloudFiche = %2")
                .arg(ship ? 1 : 2)
                .arg(CloudCase)));
        if (thenFinished) {
            QVERIFY(TestDbServer::execCloud(QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = %1").arg(CloudCase)));
            QVERIFY(TestDbServer::execCloud(
                QStringLiteral("UPDATE commandes SET etat = 3 WHERE idCloudFiche = %1").arg(CloudCase)));
        }
        QVERIFY(thenFinished || stepLanded(road));
        QVERIFY(localExists(CloudCase));
        verifyArchives(0);

        refreshOnce();
        QVERIFY(!localExists(CloudCase));
        verifyArchives(1);
        QCOMPARE(cloudValue(QStringLiteral("etat"), CloudCase, QStringLiteral("commandes")).toInt(),
            ship && !thenFinished ? 2 : 3);
        if (ship && !thenFinished)
            QVERIFY(cloudValue(QStringLiteral("dateRealisation"), CloudCase, QStringLiteral("commandes")).isValid());
        // A finish made here deletes its objects, or keeps them to delete.
        const QStringList objects = servers.rig.objectsOf(CloudCase, CloudObjectName::allSuffixes());
        QCOMPARE(objects.isEmpty() && cloud_storage::keptDeletions().isEmpty(), !ship);
        // Nothing asked about a returned case: none was.
        for (const QString& line : boxLines(answers))
            QVERIFY2(!line.contains(QStringLiteral("refus")), qPrintable(line));
        refreshOnce();
        verifyArchives(1);
    }

    // A ship or a finish made on the company's first computer, the second's
    // copy refreshed afterwards with no record of it (its own data folder):
    // no second archive in the folder both share, no rejection, never a draft
    // again; the laboratory's copy leaves with the ship, as on the first.
    void stepMadeOnAnotherComputer_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("ship") << "ship";
        QTest::newRow("finish") << "finish";
    }
    void stepMadeOnAnotherComputer()
    {
        QFETCH(QString, road);
        const bool ship = road == QLatin1String("ship");
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        QCOMPARE(addCaseFor(road), CloudCase);
        // What the second computer's database holds of the case.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TABLE IF EXISTS second_computer")));
        QVERIFY(TestDbServer::execLocal(QStringLiteral("CREATE TABLE second_computer LIKE fiche")));
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("INSERT INTO second_computer SELECT * FROM fiche WHERE idFiche = %1").arg(CloudCase)));
        buildList();
        askFromTheEditor(road, answers);
        QVERIFY(!localExists(CloudCase));
        verifyArchives(1);
        QVERIFY(BegunSteps::of(0).isEmpty());

        // The second computer: its copy, no record.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO fiche SELECT * FROM second_computer")));
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TABLE second_computer")));
        QVERIFY(localExists(CloudCase));
        refreshOnce();
        verifyArchives(1);
        QVERIFY(!localExists(CloudCase));
        if (ship) {
            // The practice's finish, then the second computer's refresh.
            QVERIFY(TestDbServer::execCloud(QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = %1").arg(CloudCase)));
            QVERIFY(TestDbServer::execCloud(
                QStringLiteral("UPDATE commandes SET etat = 3 WHERE idCloudFiche = %1").arg(CloudCase)));
            refreshOnce();
            QVERIFY(!localExists(CloudCase));
            verifyArchives(1);
        }
        QCOMPARE(MainWindowFixture::value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE nom = 'Alpha'")).toInt(), 0);
        // Nothing told of a rejection: the finish's question alone was asked.
        QCOMPARE(boxLines(answers).size(), ship ? 0 : 1);
    }
};

QTEST_MAIN(tst_StepRecords)
#include "tst_steprecords.moc"
