// Steps asked on a computer whose copy of the case is stale, in the real main
// window against the test cloud: another computer of the company moved the
// case first. The cloud refuses the step; the window tells what the case
// became, writes no archive and changes nothing here that the next refresh
// would not. The case list's "Archiver" removes a laboratory's received copy
// from this computer alone, and finishes a practice's shipped case. A ship
// whose step record cannot be read is told as that file and writes nothing.

#include "cloud/begunsteps.h"
#include "cloudstorage/cloud_object_name.h"
#include "tests/app/archivefixture.h"
#include "tests/app/labfixture.h"
#include "tests/app/menuchooser.h"

#include <QFile>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;
using namespace ArchiveFixture;

namespace
{
constexpr uint CloudCase = 6;
const QString LocalDate = QStringLiteral("2026-12-19 00:00:00");
} // namespace

class tst_StaleSteps : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0;

    void verifyArchives(int count) { ArchiveFixture::verifyArchives(servers.archive.path(), count); }
    int objectsLeft() const { return servers.rig.objectsOf(CloudCase, CloudObjectName::allSuffixes()).size(); }
    // The cloud case and its order row as a string: what a refused step leaves as it was.
    QString cloudNow() const
    {
        return QStringLiteral("%1 %2 %3 %4 / %5 %6")
            .arg(cloudValue(QStringLiteral("COUNT(*)"), CloudCase).toString(),
                cloudValue(QStringLiteral("avancement"), CloudCase).toString(),
                cloudValue(QStringLiteral("dateDeliver"), CloudCase).toString(),
                cloudValue(QStringLiteral("date_modif"), CloudCase).toString(),
                cloudValue(QStringLiteral("etat"), CloudCase, QStringLiteral("commandes")).toString(),
                cloudValue(QStringLiteral("dateRealisation"), CloudCase, QStringLiteral("commandes")).toString());
    }
    // The case on the cloud with its nine objects, and its local copy.
    void addCase(const Exchanged& c)
    {
        QCOMPARE(addExchanged(lab, c), CloudCase);
        for (const QString& suffix : CloudObjectName::allSuffixes())
            servers.rig.server()->putObject(BuildLabel, CloudObjectName::make(CloudCase, suffix), "bytes");
    }
    Exchanged acceptedHere() const
    {
        Exchanged c;
        c.idCloud = CloudCase;
        c.idFiche = CloudCase;
        c.user2 = UserCloud;
        c.local = { { "dateDeliver", LocalDate } };
        return c;
    }
    void archiveFromTheList(DialogAnswers& answers)
    {
        answers.queueBox(QMessageBox::Yes);
        MenuChooser chooser(QStringLiteral("Archiver"));
        emit buttonOf(*window, CloudCase)->customContextMenuRequested(QPoint());
        QVERIFY(chooser.shown);
        QTRY_VERIFY(!CloudRoad::anyRunning() && window->isEnabled());
    }

private slots:
    void initTestCase() { QVERIFY(servers.start()); }
    void init()
    {
        QVERIFY(servers.reset(&lab));
        QFile::remove(BegunSteps::path());
    }
    void cleanup()
    {
        closeWindow(window);
        QFile::remove(BegunSteps::path());
    }

    // The laboratory's first computer shipped the case (delivery 18/12);
    // this one, not refreshed since, ships it again from its editor.
    void secondShipFromAStaleCopy()
    {
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        addCase(acceptedHere());
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("UPDATE fiche SET avancement = 2, date_modif = '2026-12-10 08:00:00', dateDeliver = "
                           "'2026-12-18 00:00:00' WHERE idFicheCloud = %1;")
                .arg(CloudCase)));
        QVERIFY(TestDbServer::execCloud(QStringLiteral("UPDATE commandes SET etat = 2, dateRealisation = "
                                                       "'2026-12-10 08:00:00' WHERE idCloudFiche = %1")
                                            .arg(CloudCase)));
        const QString before = cloudNow();
        rebuildCaseList(window.get());
        askShipOrFinish(*window, openEditor(*window, CloudCase), QStringLiteral("ship"), answers, CloudCase,
            [] { return !localExists(CloudCase); });
        QTRY_VERIFY(!CloudRoad::anyRunning());

        QCOMPARE(cloudNow(), before);
        QCOMPARE(objectsLeft(), 9);
        verifyArchives(0);
        QVERIFY(!BegunSteps::find(CloudCase));
        // The laboratory keeps no copy of a shipped case: this one leaves, told.
        QVERIFY(!localExists(CloudCase));
        QTRY_VERIFY(!buttonOf(*window, CloudCase));
        const QStringList lines = boxLines(answers);
        QVERIFY2(lines.size() == 1
                && lines.first().contains(QStringLiteral("déjà été expédiée depuis un autre poste de votre société")),
            qPrintable(lines.join('\n')));
    }

    // The step record's file is a link: the ship is refused before it
    // begins, told as that file, and nothing changes here nor on the cloud.
    void shipWithAnUnreadableStepRecord()
    {
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        addCase(acceptedHere());
        QFile target(servers.archive.path() + QStringLiteral("/../steps-target.txt"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.close();
        QVERIFY(QFile::link(QFileInfo(target).absoluteFilePath(), BegunSteps::path()));
        const QString before = cloudNow();
        rebuildCaseList(window.get());
        askShipOrFinish(*window, openEditor(*window, CloudCase), QStringLiteral("ship"), answers, CloudCase,
            [] { return !localExists(CloudCase); });
        QTRY_VERIFY(!CloudRoad::anyRunning());

        QCOMPARE(cloudNow(), before);
        verifyArchives(0);
        QVERIFY(localExists(CloudCase));
        QCOMPARE(localValue(QStringLiteral("dateDeliver"), CloudCase).toDateTime(),
            QDateTime::fromString(LocalDate, QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        const QStringList lines = boxLines(answers);
        QVERIFY2(lines.size() == 1 && lines.first().contains(BegunSteps::path())
                && lines.first().contains(QStringLiteral("lien")),
            qPrintable(lines.join('\n')));
        QVERIFY(QFile::remove(BegunSteps::path()));
        QVERIFY(target.remove());
    }

    // A laboratory's received copy that its refresh left in state 2: the
    // list's "Archiver" removes it from this computer with its archive, and
    // leaves the practice's case whole on the cloud.
    void laboratoryArchivesItsReceivedCopy()
    {
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        Exchanged c = acceptedHere();
        c.avancement = 2;
        addCase(c);
        const QString before = cloudNow();
        rebuildCaseList(window.get());
        archiveFromTheList(answers);

        QCOMPARE(cloudNow(), before);
        QCOMPARE(objectsLeft(), 9);
        QVERIFY(!localExists(CloudCase));
        verifyArchives(1);
        QCOMPARE(boxLines(answers).size(), 1); // the question alone
    }

    // The practice's shipped case: its "Archiver" is its finish.
    void practiceArchivesItsShippedCase()
    {
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        Exchanged c;
        c.idCloud = CloudCase;
        c.idFiche = CloudCase;
        c.ownSent = true;
        c.avancement = 2;
        c.user2 = 78;
        addCase(c);
        rebuildCaseList(window.get());
        archiveFromTheList(answers);

        QCOMPARE(cloudValue(QStringLiteral("COUNT(*)"), CloudCase).toInt(), 0);
        QCOMPARE(cloudValue(QStringLiteral("etat"), CloudCase, QStringLiteral("commandes")).toInt(), 3);
        QTRY_COMPARE(objectsLeft(), 0);
        QVERIFY(!localExists(CloudCase));
        QVERIFY(!BegunSteps::find(CloudCase));
        verifyArchives(1);
        QCOMPARE(boxLines(answers).size(), 1);
    }

    // The practice's other computer finished it first: the list's
    // "Archiver" of the stale copy is told so, writes no archive and the
    // copy leaves as the refresh would take it.
    void practiceArchivesACaseFinishedElsewhere()
    {
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        Exchanged c;
        c.idCloud = CloudCase;
        c.idFiche = CloudCase;
        c.ownSent = true;
        c.avancement = 2;
        c.user2 = 78;
        addCase(c);
        QVERIFY(TestDbServer::execCloud(QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = %1").arg(CloudCase)));
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("UPDATE commandes SET etat = 3 WHERE idCloudFiche = %1").arg(CloudCase)));
        rebuildCaseList(window.get());
        archiveFromTheList(answers);

        QCOMPARE(objectsLeft(), 9);
        QVERIFY(!localExists(CloudCase));
        verifyArchives(0);
        const QStringList lines = boxLines(answers);
        QVERIFY2(lines.size() == 2 && lines.last().contains(QStringLiteral("déjà été finalisée depuis un autre poste")),
            qPrintable(lines.join('\n')));
    }
};

QTEST_MAIN(tst_StaleSteps)
#include "tst_stalesteps.moc"
