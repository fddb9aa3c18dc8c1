// A laboratory's automatic case manager in the real main window, against the
// test cloud and object store: the refresh (and so the login) accepts the
// received cases that nobody took, zips each into the export folder, archives
// and ships it, stopping at the first failure; a failure after the acceptance
// gives the case back. The refresh button's guard and its badge.

#include "cloud/autoexport.h"
#include "core/progress.h"
#include "editor/ui/fiche.h"
#include "tests/app/casesfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testphoto.h"

#include <JlCompress.h>

#include <QDirIterator>
#include <QtTest>


using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
// Both databases and the orders must hold this same login: it names the cloud account, the
// laboratory's row on each side and the loginRecepteur of each order that addReceived writes.
const QString LabLogin = QStringLiteral("1labo-ceram");
const QString LabName = QStringLiteral("Labo Céram");
constexpr uint Sender = 300; // the practice's cloud id
// Preferences are "key:value" entries joined by semicolons. The rows that turn something off put
// "useless" where this text has "needed", and setPreferences adds the folder entry at the end.
const QString AutoOn = QStringLiteral("prefFicheAuto:needed;prefAutoAccept:needed;prefFicheAutoName:needed");

// Searches subfolders, because archives lie in a folder per user, and includes hidden files so
// that a hidden leftover is counted too. Directories are left out, and a folder that does not
// exist gives an empty list.
QStringList filesUnder(const QString& dir, const QString& pattern)
{
    QStringList out;
    QDirIterator it(dir, { pattern }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}
} // namespace

class tst_AutoExportWindow : public QObject
{
    Q_OBJECT
private:
    CloudRig rig;
    TestHttpServer site;
    QTemporaryDir guides;
    QTemporaryDir archive;
    // Replaced before each test row, so zips of an earlier row cannot be counted in the next one.
    std::unique_ptr<QTemporaryDir> exports; // holds the export folder "out"
    // A member rather than a local of the tests, so that cleanup can still close the window when a
    // failed check has returned early from a test.
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0; // the laboratory's cloud id

    // Only builds the path and creates nothing. The export folder is one level below the temporary
    // directory so that exportOneCase can check that nothing was written next to it.
    QString folder() const { return exports->filePath(QStringLiteral("out")); }

    // Builds the laboratory on both sides, cloud first, because the local row must carry the id
    // that the cloud database assigns. The && and || chains stop at the first step that fails, and
    // the result is then false.
    bool setUpLaboratory()
    {
        if (!resetServer() || !TestDbServer::addCloudAccount(LabLogin, Credential)
            || !TestDbServer::execCloud(QStringLiteral("INSERT INTO societe (nom, login, type) VALUES (%1, %2, '1')")
                                            .arg(quoted(LabName), quoted(LabLogin))))
            return false;
        // The last argument of value() selects the cloud database; without it the local one is
        // read. A row that is not found ends up as 0 here, which the next statement treats as a
        // failure.
        lab = value(QStringLiteral("SELECT idSocieteCloud FROM societe WHERE login = %1").arg(quoted(LabLogin)), true)
                  .toUInt();
        // The three texts go into one arg() call, which fills %1 to %3 in a single pass; the
        // following arg(lab) then takes the lowest marker left, %4. The user is expected to come
        // out with id 1, as the first one added after the reset.
        return lab != 0
            && TestDbServer::execLocal(
                QStringLiteral("INSERT INTO societe (nom, login, cloudCredential, type, idCloud, nb_util, date) VALUES "
                               "(%1, %2, %3, '1', %4, 0, UTC_TIMESTAMP())")
                    .arg(quoted(LabName), quoted(LabLogin), quoted(Credential))
                    .arg(lab))
            && addUser(QStringLiteral("Morel"), QStringLiteral("Anne"), QStringLiteral("M."), UserCloud) == 1u;
    }

    // REPLACE lets a test call this a second time, as refreshGuard does to turn the manager on
    // after the login. The row is keyed by the laboratory's cloud id, not by the id of its local
    // row.
    bool setPreferences(const QString& switches)
    {
        // For example "prefFicheAuto:useless" becomes
        // "prefFicheAuto:useless;prefAutoAcceptFolder:" followed by the path of "out".
        const QString text = switches + QStringLiteral(";prefAutoAcceptFolder:") + folder();
        return TestDbServer::execLocal(
            QStringLiteral("REPLACE INTO societeData (idSociete, preferences) VALUES (%1, %2)")
                .arg(lab)
                .arg(quoted(text)));
    }

    // A case the practice sent to the laboratory, fetched by it and taken by
    // nobody yet: its cloud row, its order row and the laboratory's copy.
    uint addReceived(uint idCloud, const QString& nom, const QString& company = CompanyName,
        const QString& order = QStringLiteral("BC-%1"), const QVariantMap& further = {})
    {
        // With the default pattern, case 1 gets the number "BC-1". A text without %1, such as the
        // empty one, is used as it is, since arg() warns when it finds no marker to fill.
        const QString number = order.contains(QLatin1String("%1")) ? order.arg(idCloud) : order;
        if (!TestDbServer::execCloud(
                QStringLiteral("INSERT INTO fiche (idFicheCloud, idFiche, send, idUser, idCloudUser1, idCloudSociete, "
                               "idCloudSociete2, idCloudUser2, avancement, version, nom, prenom, nom_societe1, "
                               "nom_societe2, date_modif, date_creation) VALUES (%1, %1, 1, 1, 301, %2, %3, 0, 1, "
                               "1.201, %4, 'Léa', %5, %6, UTC_TIMESTAMP(), UTC_TIMESTAMP())")
                    .arg(idCloud)
                    .arg(Sender)
                    .arg(lab)
                    .arg(quoted(nom), quoted(company), quoted(LabName)))
            || !TestDbServer::execCloud(
                QStringLiteral("INSERT INTO commandes (loginRecepteur, etat, idCloudFiche) VALUES (%1, 1, %2)")
                    .arg(quoted(LabLogin))
                    .arg(idCloud)))
            return 0;
        // Received today: no order deadline has run out.
        const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // Repeats the state of the cloud row: progress 1 and user 0 on the receiving side, which
        // is how a case that nobody took looks to verifyUntouched. The function returns the local
        // row's id, which is what the export is called with, or 0 when a cloud insert failed.
        QVariantMap columns { { "idUser", 0u }, { "avancement", 1 }, { "send", 1 }, { "nom", nom }, { "prenom", "Léa" },
            { "idCloudFiche", idCloud }, { "idCloudSociete", Sender }, { "idCloudUser1", 301u },
            { "idCloudSociete2", lab }, { "idCloudUser2", 0u }, { "nom_societe1", company },
            { "nom_societe2", LabName }, { "VARCHAR1", QStringLiteral("numBonCommande:") + number },
            { "date_creation", now }, { "date_modif", now } };
        // insert() replaces the value of a key that is already there, so the caller's columns win
        // over the defaults above.
        for (auto it = further.begin(); it != further.end(); ++it)
            columns.insert(it.key(), it.value());
        return addCase(columns, true);
    }

    QVariant cloudValue(const QString& column, uint idCloud, const QString& table = QStringLiteral("fiche"))
    {
        // The two cloud tables name the case's id differently: idFicheCloud in fiche, idCloudFiche
        // in commandes. A table other than fiche is assumed to use the second name.
        const QString key
            = table == QLatin1String("fiche") ? QStringLiteral("idFicheCloud") : QStringLiteral("idCloudFiche");
        return value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(column, table, key).arg(idCloud), true);
    }
    // In the local fiche table the cloud id sits in idCloudFiche. A missing row would read as 0
    // after toUInt(), the same as "nobody", so the row's existence has to be checked with
    // localCount first.
    QVariant localValue(const QString& column, uint idCloud)
    {
        return value(QStringLiteral("SELECT %1 FROM fiche WHERE idCloudFiche = %2").arg(column).arg(idCloud));
    }
    int localCount(uint idCloud)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idCloudFiche = %1").arg(idCloud)).toInt();
    }

    // The case was shipped by the automatic export, or left as the
    // company's unaccepted order.
    void verifyShipped(uint idCloud, const QString& zipName)
    {
        // A failed QCOMPARE in a helper returns from the helper only: the test is marked as failed
        // but its following lines still run. Progress 2 is the value the kv_ship_refused trigger
        // blocks, so it marks the ship, and the order's etat moves from 1 to 2 with it.
        QCOMPARE(cloudValue(QStringLiteral("avancement"), idCloud).toInt(), 2);
        QCOMPARE(cloudValue(QStringLiteral("idCloudUser2"), idCloud).toUInt(), UserCloud);
        QVERIFY(!cloudValue(QStringLiteral("dateDeliver"), idCloud).isNull());
        QCOMPARE(cloudValue(QStringLiteral("etat"), idCloud, QStringLiteral("commandes")).toInt(), 2);
        // Shipping removes the laboratory's local copy, so from then on the cloud row is the only
        // record of the case that can be checked.
        QCOMPARE(localCount(idCloud), 0);
        const QString zip = QDir(folder()).filePath(zipName);
        // The comparison covers the order of the entries as well as their names, the order
        // document first and the case file second. A zip under another name gives an empty list
        // and fails here.
        QCOMPARE(JlCompress::getFileList(zip), (QStringList { AutoExport::OrderEntry, AutoExport::CaseFileEntry }));
    }
    // Checks that cloud, order and local copy are back in, or never left, the state written by
    // addReceived. cloudUser2 is the user expected in the cloud, which is not 0 when someone else
    // took the case there.
    void verifyUntouched(uint idCloud, uint cloudUser2 = 0)
    {
        QCOMPARE(cloudValue(QStringLiteral("avancement"), idCloud).toInt(), 1);
        QCOMPARE(cloudValue(QStringLiteral("idCloudUser2"), idCloud).toUInt(), cloudUser2);
        QCOMPARE(cloudValue(QStringLiteral("etat"), idCloud, QStringLiteral("commandes")).toInt(), 1);
        // Has to come before the two local reads below, because a deleted row would also yield
        // user 0.
        QCOMPARE(localCount(idCloud), 1);
        QCOMPARE(localValue(QStringLiteral("idCloudUser2"), idCloud).toUInt(), 0u);
        QCOMPARE(localValue(QStringLiteral("avancement"), idCloud).toInt(), 1);
    }

    QPushButton* refreshButton() { return window->findChild<QPushButton*>(QStringLiteral("refreshFiches")); }
    // Compared pixel by pixel with the picture from the resources, so the size asked for here
    // matters to every badge check.
    QImage buttonImage() { return refreshButton()->icon().pixmap(128, 128).toImage(); }

    // Joins title and text into one string per box, for example "Erreur: Erreur lors du chargement
    // de la fiche", so that one comparison covers the number, order, kind and wording of the
    // boxes.
    static QStringList boxTitles(const DialogAnswers& answers)
    {
        QStringList out;
        for (const DialogAnswers::Box& b : answers.boxes)
            out << b.title + QStringLiteral(": ") + b.text;
        return out;
    }

private slots:
    // The servers are started once for all tests; their contents are rebuilt in init before each
    // data row.
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(rig.start());
        QVERIFY(site.listen());
        QVERIFY(synth::writeFirstRunGuides(guides.path()));
    }
    void init()
    {
        QVERIFY(setUpLaboratory());
        rig.applyStorageSettings();
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
        KvConfig::set(KvConfig::Key::ArchivePath, archive.path());
        // Set again for each row because the offline row of the login test points it at an address
        // that refuses connections.
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, site.url());
        // cleanup drops the trigger too, but a run that was aborted never gets there, and a
        // trigger left behind would refuse the ships of later tests.
        QVERIFY(TestDbServer::execCloud(QStringLiteral("DROP TRIGGER IF EXISTS kv_ship_refused")));
        exports = std::make_unique<QTemporaryDir>();
        // The archive directory is shared by all tests, and they count the PDF files in it.
        // Emptying it also removes the blocking file that the "archive" row of exportOneCase
        // leaves there.
        QDir(archive.path()).removeRecursively();
        QDir().mkpath(archive.path());
    }
    void cleanup()
    {
        // The window goes first, so that it no longer works on the databases when the next init
        // resets them.
        closeWindow(window);
        TestDbServer::execCloud(QStringLiteral("DROP TRIGGER IF EXISTS kv_ship_refused"));
    }

    // The login refreshes through the refresh button's handler, so the
    // received orders are exported as soon as the laboratory's user logs in.
    void loginExportsReceivedCases_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("switches");
        QTest::addColumn<uint>("shipFails"); // cloud id whose ship the cloud refuses
        // Cloud ids expected to be shipped. The test requires each of the three cases that is not
        // listed here to be untouched.
        QTest::addColumn<QList<uint>>("shipped");
        QTest::addColumn<int>("archived");
        // The folder is left as %1 because Qt Test calls the data function before init has made
        // the export directory of the row; the test fills it in when it compares.
        QTest::addColumn<QString>("box");
        const QList<uint> none;
        QTest::newRow("three exported") << true << AutoOn << 0u << QList<uint> { 1, 2, 3 } << 3
                                        << QStringLiteral("Information: Les fiches ont été exportées automatiquement "
                                                          "dans le dossier %1");
        // The refused ship leaves no archive: only the first case's stands.
        QTest::newRow("second ship refused")
            << true << AutoOn << 2u << QList<uint> { 1 } << 1
            << QStringLiteral("Erreur: Erreur lors de l'export automatique des fiches");
        // The three rows that export nothing expect no box either: having nothing to do is not
        // reported as an error.
        QTest::newRow("offline") << false << AutoOn << 0u << none << 0 << QString();
        QTest::newRow("acceptance off") << true << QStringLiteral("prefFicheAuto:needed;prefAutoAccept:useless") << 0u
                                        << none << 0 << QString();
        QTest::newRow("manager off") << true << QStringLiteral("prefFicheAuto:useless;prefAutoAccept:needed") << 0u
                                     << none << 0 << QString();
    }
    void loginExportsReceivedCases()
    {
        QFETCH(bool, online);
        QFETCH(QString, switches);
        QFETCH(uint, shipFails);
        QFETCH(QList<uint>, shipped);
        QFETCH(int, archived);
        QFETCH(QString, box);
        // The address, the preferences, the cases and the trigger must all be in place before
        // logIn, since the login itself runs the refresh under test.
        if (!online)
            KvConfig::set(KvConfig::Key::ConnectivityTestUrl, TestHttpServer::refusedUrl());
        QVERIFY(setPreferences(switches));
        const QStringList names = { "Alpha", "Beta", "Gamma" };
        for (uint id = 1; id <= 3; ++id)
            QVERIFY(addReceived(id, names.at(int(id) - 1)));
        // SIGNAL makes the update fail only when it sets progress 2 on the chosen case. The
        // acceptance and the giving back, which do not set 2, still pass. With shipFails 2, case 1
        // is shipped, case 2 is accepted and then refused, and case 3 is not reached.
        if (shipFails)
            QVERIFY(TestDbServer::execCloud(
                QStringLiteral("CREATE TRIGGER kv_ship_refused BEFORE UPDATE ON fiche FOR EACH ROW IF NEW.avancement "
                               "= 2 AND NEW.idFicheCloud = %1 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                               "'refused'; END IF")
                    .arg(shipFails)));

        // Must exist before the login, because the boxes to be recorded open while logIn is
        // running.
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        // A transfer can outlive the call that started it, so the databases are read only once
        // none is left.
        QTRY_VERIFY(window->transfersRunning().isEmpty());

        for (uint id = 1; id <= 3; ++id) {
            // The id is filled in by a second arg() call, after company and name. Case 2 gives
            // "Cabinet Lenoir - Léa Beta - BC-2.zip".
            if (shipped.contains(id))
                verifyShipped(
                    id, QStringLiteral("%1 - Léa %2 - BC-%3.zip").arg(CompanyName, names.at(int(id) - 1)).arg(id));
            else
                verifyUntouched(id);
        }
        // After a refused ship this also proves that the zip already written for the refused case
        // was removed again.
        QCOMPARE(filesUnder(folder(), QStringLiteral("*.zip")).size(), shipped.size());
        // Archived before the ship: the refused ship's case too, the third one never.
        QCOMPARE(filesUnder(archive.path(), QStringLiteral("*.pdf")).size(), archived);
        // The whole list is compared, so a second box fails the row just as a missing one does.
        QCOMPARE(boxTitles(answers),
            box.isEmpty() ? QStringList()
                          : QStringList { box.contains(QLatin1String("%1")) ? box.arg(folder()) : box });
        // Checked in each row, because a refresh that stops at a failure or has nothing to do must
        // not leave the window or its header disabled.
        QVERIFY(window->isEnabled());
        QVERIFY(page(*window, "headWidget")->isEnabled());
    }

    // One export driven by hand (the order box's path), with a fault each.
    void exportOneCase_data()
    {
        // The word selects one setup step in the test and the empty text selects none. "anonymous"
        // breaks nothing: it only turns the last argument of autoExportFiche to false.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("exported");
        QTest::addColumn<QString>("zipName");
        QTest::addColumn<int>("archived");
        QTest::addColumn<QString>("box");
        const QString plain = QStringLiteral("Cabinet Lenoir - Léa Alpha - BC-1.zip");
        QTest::newRow("exported") << "" << CompanyName << "BC-%1" << true << plain << 1 << "";
        // The zip's name keeps the patient's names; the files inside do not.
        QTest::newRow("without the name") << "anonymous" << CompanyName << "BC-%1" << true << plain << 1 << "";
        // The slash of the company name becomes an underscore, so "../x" turns into ".._x" and
        // remains a plain file name that cannot lead out of the export folder.
        QTest::newRow("company ../x") << ""
                                      << "../x"
                                      << "BC-%1" << true << ".._x - Léa Alpha - BC-1.zip" << 1 << "";
        // An empty number keeps its separator, so the name ends in " - .zip".
        QTest::newRow("no order number") << "" << CompanyName << "" << true << "Cabinet Lenoir - Léa Alpha - .zip" << 1
                                         << "";
        QTest::newRow("taken by another user") << "taken" << CompanyName << "BC-%1" << false << "" << 0 << "";
        // The local copy must not keep a user the cloud never recorded.
        QTest::newRow("cloud unreachable") << "offline" << CompanyName << "BC-%1" << false << "" << 0 << "";
        QTest::newRow("does not load") << "calibration" << CompanyName << "BC-%1" << false << "" << 0
                                       << "Erreur: Erreur lors du chargement de la fiche";
        // The archive states the ship: it goes with the refusal.
        QTest::newRow("ship refused") << "ship" << CompanyName << "BC-%1" << false << "" << 0 << "";
        // Without its archive the case is not shipped (the ship deletes it here).
        QTest::newRow("archive folder not writable") << "archive" << CompanyName << "BC-%1" << false << "" << 0 << "";
        // The fault is a directory that already has the zip's name, so a file cannot be created
        // there.
        QTest::newRow("zip not writable")
            << "zip" << CompanyName << "BC-%1" << false << "" << 0
            << "Erreur: Erreur lors de l'export automatique. Causes possibles :\n\t- Utilisation de caractères "
               "spéciaux dans le nom de dossier\n\t- Problème de droit en écriture\n\t- Espace disque insuffisant";
    }
    void exportOneCase()
    {
        QFETCH(QString, fault);
        QFETCH(QString, company);
        QFETCH(QString, order);
        QFETCH(bool, exported);
        QFETCH(QString, zipName);
        QFETCH(int, archived);
        QFETCH(QString, box);
        // With the manager off the login leaves the case alone, and the direct call below is the
        // only export that runs.
        QVERIFY(setPreferences(QStringLiteral("prefFicheAuto:useless")));
        const uint id = addReceived(1, QStringLiteral("Alpha"), company, order);
        QVERIFY(id);
        window = logIn();
        QVERIFY(window);
        // Made here because the "zip" fault creates a directory inside it, and mkdir() does not
        // create missing parents.
        QVERIFY(QDir().mkpath(folder()));
        // The faults are set up after the login, which would itself fail with a locked account.
        // The updates need no WHERE clause, as there is only one case.
        if (fault == QLatin1String("taken"))
            QVERIFY(TestDbServer::execCloud(QStringLiteral("UPDATE fiche SET idCloudUser2 = 901")));
        if (fault == QLatin1String("offline"))
            QVERIFY(TestDbServer::execAdmin(QStringLiteral("ALTER USER %1@'%' ACCOUNT LOCK").arg(quoted(LabLogin))));
        // Stores a text that is no calibration matrix, so the case is found but cannot be loaded.
        if (fault == QLatin1String("calibration"))
            QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET matrice_calibration = 'short'")));
        // The same trigger as in the login test but without a case id, since there is only one
        // case to refuse.
        if (fault == QLatin1String("ship"))
            QVERIFY(TestDbServer::execCloud(QStringLiteral(
                "CREATE TRIGGER kv_ship_refused BEFORE UPDATE ON fiche FOR EACH ROW IF "
                "NEW.avancement = 2 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF")));
        if (fault == QLatin1String("archive")) {
            // A file where the user's archive folder goes.
            QFile blocker(QDir(archive.path()).filePath(QString::number(UserCloud)));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        if (fault == QLatin1String("zip"))
            QVERIFY(QDir(folder()).mkdir(QStringLiteral("Cabinet Lenoir - Léa Alpha - BC-1.zip")));

        // Created after the login, so that only the boxes opened by the export are compared.
        DialogAnswers answers;
        fiche* editor = window->createFicheEditor();
        // The editor belongs to the test and is deleted right after the call, before the wait, so
        // a transfer still running at that point must not depend on it.
        const bool result = window->autoExportFiche(editor, id, 1, folder(), fault != QLatin1String("anonymous"));
        delete editor;
        QTRY_VERIFY(window->transfersRunning().isEmpty());

        QCOMPARE(result, exported);
        // In the "taken" row the cloud must keep the other user, 901, while the local copy still
        // names nobody.
        if (exported)
            verifyShipped(1, zipName);
        else
            verifyUntouched(1, fault == QLatin1String("taken") ? 901u : 0u);
        // No failure may leave a zip behind. The directory standing in for the zip in the "zip"
        // row is not counted, because filesUnder lists files only.
        QCOMPARE(filesUnder(folder(), QStringLiteral("*.zip")).size(), exported ? 1 : 0);
        // Nothing lands beside the export folder, whatever the names hold.
        QCOMPARE(QDir(exports->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "out" });
        QCOMPARE(filesUnder(archive.path(), QStringLiteral("*.pdf")).size(), archived);
        // An archive has the ending ".part" while it is being written, so one found here would be
        // a leftover of an interrupted write.
        QCOMPARE(filesUnder(archive.path(), QStringLiteral("*.part")), QStringList());
        QCOMPARE(boxTitles(answers), box.isEmpty() ? QStringList() : QStringList { box });
    }

    // A case with four camera photos: read, its archive painted and the
    // case shipped while the window answers.
    void exportWithPhotosWhileTheWindowAnswers()
    {
        QVERIFY(setPreferences(QStringLiteral("prefFicheAuto:useless")));
        // Photos are stored compressed in the contexte columns. One photo is used for all four,
        // which gives the load without needing different pictures.
        const QByteArray stored = qCompress(cameraPhoto());
        const uint id = addReceived(1, QStringLiteral("Alpha"), CompanyName, QStringLiteral("BC-%1"),
            { { "contexte1", stored }, { "contexte2", stored }, { "contexte3", stored }, { "contexte4", stored } });
        QVERIFY(id);
        window = logIn();
        QVERIFY(window);
        QVERIFY(QDir().mkpath(folder()));
        DialogAnswers answers;
        fiche* editor = window->createFicheEditor();
        // Watched from the start: the case read, its documents painted, the
        // bundle written.
        GuiStallWatch stalls;
        const bool result = window->autoExportFiche(editor, id, 1, folder(), true);
        // Read straight after the export, so that deleting the editor and waiting for transfers do
        // not add to the measured time.
        const qint64 longest = stalls.longest();
        qInfo() << "measured stall (ms):" << stalls.measured();
        delete editor;
        QTRY_VERIFY(window->transfersRunning().isEmpty());
        // Both figures are printed before the checks, so they are in the log even when the test
        // fails.
        qInfo() << "longest stall (ms):" << longest;
        QVERIFY(result);
        QVERIFY2(longest < GuiStallWatch::BoundMs, qPrintable(QString::number(longest)));
        verifyShipped(1, QStringLiteral("Cabinet Lenoir - Léa Alpha - BC-1.zip"));
        QCOMPARE(filesUnder(archive.path(), QStringLiteral("*.pdf")).size(), 1);
    }

    // A click while a transfer runs or the bar shows does nothing at all,
    // not even a rebuild of the list.
    void refreshGuard_data()
    {
        QTest::addColumn<bool>("transfer");
        QTest::newRow("transfer running") << true;
        QTest::newRow("loading bar shown") << false;
    }
    void refreshGuard()
    {
        QFETCH(bool, transfer);
        // The login runs with the manager off; the manager is turned on and the case added only
        // afterwards. The case is therefore still waiting, and a click that got past the guard
        // would export it.
        QVERIFY(setPreferences(QStringLiteral("prefFicheAuto:useless")));
        window = logIn();
        QVERIFY(window);
        QVERIFY(setPreferences(AutoOn));
        QVERIFY(addReceived(1, QStringLiteral("Alpha")));
        // The search text serves as a tell-tale: a refresh that goes through empties the field, so
        // "Alp" still standing after the click shows that the handler did nothing.
        auto* search = window->findChild<QLineEdit*>(QStringLiteral("searchCours"));
        search->setText(QStringLiteral("Alp"));
        // 4242 is the id of no case in this test; it only has to be the same in the finishing call
        // below. QVERIFY on invokeMethod also catches a renamed slot, which would otherwise just
        // not be called.
        if (transfer)
            QVERIFY(QMetaObject::invokeMethod(window.get(), "ficheLoadingStart", Q_ARG(uint, 4242u)));
        else
            emit window->progress()->loadingStart();

        DialogAnswers answers;
        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        QCOMPARE(search->text(), QStringLiteral("Alp"));
        // The list was built at login, before the case was added, so a button here would mean that
        // it was rebuilt.
        QVERIFY(ficheButtons(*window).isEmpty());
        verifyUntouched(1);
        QVERIFY(answers.boxes.isEmpty());

        // Each block is lifted by the counterpart of what set it. The same click then exports the
        // case, which shows that the guard alone held it back.
        if (transfer)
            QVERIFY(QMetaObject::invokeMethod(
                window.get(), "ficheLoadingFinished", Q_ARG(uint, 4242u), Q_ARG(uint, 0u), Q_ARG(int, 1)));
        else
            emit window->progress()->loadingStop();
        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        QTRY_VERIFY(window->transfersRunning().isEmpty());
        QVERIFY(search->text().isEmpty());
        verifyShipped(1, QStringLiteral("Cabinet Lenoir - Léa Alpha - BC-1.zip"));
        QCOMPARE(answers.boxes.size(), 1);
    }

    // The poller's count as a red disc on the refresh button.
    void badge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("disc");
        QTest::newRow("0") << 0 << false;
        // A negative count is treated like 0 and leaves the button without a disc.
        QTest::newRow("negative") << -2 << false;
        QTest::newRow("8") << 8 << true;
        QTest::newRow("9") << 9 << true;
        QTest::newRow("10") << 10 << true;
    }
    void badge()
    {
        QFETCH(int, count);
        QFETCH(bool, disc);
        // Acceptance must be off here: with both switches on, the count would start a refresh
        // instead of drawing the disc, as badgeRefreshesByItself shows.
        QVERIFY(setPreferences(QStringLiteral("prefFicheAuto:needed;prefAutoAccept:useless")));
        window = logIn();
        QVERIFY(window);
        const QImage plain = QPixmap(QStringLiteral(":/Icon/icon/cloud-reload.png")).toImage();
        // The direct connection means the slot has finished painting when the image is taken on
        // the next line.
        const auto paint = [this](int n) {
            QMetaObject::invokeMethod(window.get(), "setIconFicheOnCloud", Qt::DirectConnection, Q_ARG(int, n));
            return buttonImage();
        };
        const QImage image = paint(count);
        // QImage compares the format along with the pixels, so the resource is converted first;
        // otherwise equal pictures could count as different.
        QCOMPARE(image == plain.convertToFormat(image.format()), !disc);
        if (disc) {
            // Inside the 60 x 60 disc, clear of the text; outside it the picture is untouched.
            const QColor inside = image.pixelColor(30, 4);
            // With the disc in the top left corner its centre is (30, 30) and its radius 30; the
            // point (30, 4) is 26 above the centre, so inside. The limits accept a range of reds
            // rather than one exact colour.
            QVERIFY2(inside.red() > 200 && inside.green() < 60 && inside.blue() < 60, qPrintable(inside.name()));
            QCOMPARE(image.pixelColor(100, 100), plain.pixelColor(100, 100));
            // 9 and more read "9+"; below, the digit itself.
            QCOMPARE(image == paint(9), count >= 9);
            QCOMPARE(image == paint(10), count >= 9);
            // For count 8 this comes after 9 and 10 were painted and must still give the first
            // image, so each badge has to be drawn on the plain picture and not over the previous
            // one.
            QCOMPARE(image == paint(8), count == 8);
        }
    }

    // With the automatic manager on, the poller's count starts the refresh
    // itself (no badge, no closing box); the next click shows the box again.
    void badgeRefreshesByItself()
    {
        // As in refreshGuard, the login must not take the case; the switches go on afterwards so
        // that the count below is what starts the export.
        QVERIFY(setPreferences(QStringLiteral("prefFicheAuto:useless")));
        window = logIn();
        QVERIFY(window);
        QVERIFY(setPreferences(AutoOn));
        QVERIFY(addReceived(1, QStringLiteral("Alpha")));
        const QImage plain = QPixmap(QStringLiteral(":/Icon/icon/cloud-reload.png")).toImage();

        DialogAnswers answers;
        // The count of 3 does not have to match the single case that is waiting: it starts the
        // refresh, and the refresh finds the cases itself.
        QMetaObject::invokeMethod(window.get(), "setIconFicheOnCloud", Qt::DirectConnection, Q_ARG(int, 3));
        QTRY_VERIFY(window->transfersRunning().isEmpty());
        verifyShipped(1, QStringLiteral("Cabinet Lenoir - Léa Alpha - BC-1.zip"));
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(buttonImage(), plain.convertToFormat(buttonImage().format()));
        // The refresh that started itself shows no result box; the flag must read true again
        // afterwards, or the click below would stay silent too.
        QVERIFY(window->showRefreshResult);

        // A second case is needed because the first one is already shipped and would give the
        // click nothing to export or report.
        QVERIFY(addReceived(2, QStringLiteral("Beta")));
        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        QTRY_VERIFY(window->transfersRunning().isEmpty());
        verifyShipped(2, QStringLiteral("Cabinet Lenoir - Léa Beta - BC-2.zip"));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Information"));
    }
};

QTEST_MAIN(tst_AutoExportWindow)
#include "tst_autoexport.moc"
