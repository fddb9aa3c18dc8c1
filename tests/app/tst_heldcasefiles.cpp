// A case archived from its menu in the real main window of a practice while
// the test cloud answers its check but holds the table of cases: its cloud
// copy is asked for off the window's thread, the window answering; the
// failure is told and the case kept; the cloud back, the next archiving
// removes it once.

#include "core/progress.h"
#include "store/cloudroad.h"
#include "tests/app/labfixture.h"
#include "tests/app/menuchooser.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/guistallwatch.h"

#include <QtTest>

#include <optional>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;

namespace
{
constexpr uint CloudCase = 31;
// The practice's archiving of its shipped case is its finish: a finish held
// past its road may still land.
const QString NotArchived = QStringLiteral("Le cloud n'a pas répondu à temps : la fiche a peut-être été archivée. Ce "
                                           "sera vérifié à la prochaine actualisation.");
} // namespace

class tst_HeldCaseFiles : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<Orvel_Tane> window;

    static int cloudCopies() { return cloudValue(QStringLiteral("COUNT(*)"), CloudCase).toInt(); }

    // Archiving from the case's menu, confirmed; returns once it has ended
    // with the longest stall of the window's thread from the start of its
    // wait on the cloud (the archive document is written before it), -1
    // when it did not wait.
    qint64 archiveFromTheMenu(DialogAnswers& answers, uint id)
    {
        std::optional<GuiStallWatch> watch;
        const QMetaObject::Connection started = connect(
            window->sqlTools()->progress(), &KvProgress::loadingStart, this, [&watch] { watch.emplace(); });
        answers.queueBox(QMessageBox::Yes);
        {
            MenuChooser chooser(QStringLiteral("Archiver"));
            emit buttonOf(*window, id)->customContextMenuRequested(QPoint());
        }
        disconnect(started);
        return watch ? watch->longest() : -1;
    }

private slots:
    void initTestCase() { QVERIFY(servers.start()); }
    void cleanup() { closeWindow(window); }

    void archiveWithHeldCloud()
    {
        QVERIFY(setUpCompany(true));
        servers.rig.applyStorageSettings();
        servers.setOnline(true);
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, servers.guides.path());
        KvConfig::set(KvConfig::Key::ArchivePath, servers.archive.path());
        // Sent by the practice's user, shipped back by the laboratory.
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO fiche (idFicheCloud, idFiche, send, idUser, idCloudUser1, idCloudSociete, "
                           "idCloudSociete2, idCloudUser2, avancement, version, note_realisation, nom, prenom, "
                           "nom_societe2, date_modif, date_creation) VALUES (%1, 1, 1, 1, %2, %3, 77, 78, 2, 1.201, "
                           "'', 'Alpha', 'Léa', 'Labo', UTC_TIMESTAMP(), '2021-02-01 09:30:00')")
                .arg(CloudCase)
                .arg(UserCloud)
                .arg(companyCloudId())));
        // The laboratory among the user's contacts: the archive document reads its address here.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO contact (IdUser, contactIdCloud, contactName, "
                                                       "contactCity) VALUES (1, 77, 'Labo', 'Lyon')")));
        const uint id = addCase({ { "nom", "Alpha" }, { "idCloudFiche", CloudCase }, { "avancement", 2 },
                                    { "send", 1 }, { "idCloudUser1", UserCloud }, { "idCloudSociete2", 77 },
                                    { "idCloudUser2", 78 }, { "nom_societe2", "Labo" }, { "date_modif", daysAgo(0) } },
            true);
        QVERIFY(id);
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        QVERIFY(buttonOf(*window, id));

        const quint64 opens = SQL_tools::windowThreadCloudOpens();
        {
            CloudTableLock lock(QStringLiteral("fiche"));
            QVERIFY(lock.isLocked());
            const qint64 stall = archiveFromTheMenu(answers, id);
            QCOMPARE(SQL_tools::windowThreadCloudOpens(), opens);
            QVERIFY2(stall >= 0 && stall < GuiStallWatch::BoundMs, qPrintable(QString::number(stall)));
            QVERIFY(window->isEnabled());
            QCOMPARE(answers.boxes.size(), 2);
            QCOMPARE(answers.boxes.last().text, NotArchived);
            QVERIFY(localExists(id));
            QVERIFY(buttonOf(*window, id));
        }
        // The held delete may land as the lock goes: the next archiving finds it done.
        archiveFromTheMenu(answers, id);
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), opens);
        QCOMPARE(answers.boxes.size(), 3); // the confirmation only
        QVERIFY(!localExists(id));
        QCOMPARE(cloudCopies(), 0);
    }
};

QTEST_MAIN(tst_HeldCaseFiles)
#include "tst_heldcasefiles.moc"
