/*
 * Runs the comparison, the per-case operations and whole refresh passes against a test database
 * server, which holds a local and a cloud side, and against a test object store. A test seeds rows
 * on the two sides and pictures in the store, then either calls CloudExchange on a pool thread
 * through onPool or runs a CloudRefresh pass on its own thread, and reads back both databases, the
 * store and the signals or dialogs. The fixture shares one rig for the whole run and one SQL_tools
 * made anew for each data row, so init has to clear whatever outlives a test: rows, record files,
 * pictures and server settings. Two tests at the end read source text instead and look for waits
 * that would hold up the window.
 */
#include "cloud/begunsteps.h"
#include "cloud/cloudexchange.h"
#include "cloud/cloudrefresh.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "core/constants.h"
#include "store/sql_tools.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/core/codeonly.h"
#include "tests/support/testdbserver.h"

#include <QRegularExpression>
#include <QtConcurrent>
#include <QtTest>

using namespace CloudFixture;

namespace
{
// The waits of the window's thread that run no events, and the starts of
// pool tasks, in a file's code: line and call.
QVector<QPair<int, QString>> blockingWaits(const QString& src, QVector<int>* poolStarts = nullptr)
{
    QVector<QPair<int, QString>> found;
    // Comments are taken out before the search, so a call that is merely mentioned in one does not
    // count; the last row of windowWaitsFound_data holds this.
    const QString code = codeOnly(src);
    // The opening parenthesis is part of the pattern, so a name without a call is not a match. The
    // optional letter in the last alternative covers sleep, usleep and msleep alike.
    static const QRegularExpression waits(
        QStringLiteral(R"(\b(waitForFinished|waitForDone|kvRunBlocking|kvRunPolled|QThread::(?:u|m)?sleep)\s*\()"));
    // The captured group is the bare name of the call, and the line is worked out from the match's
    // offset in the stripped code.
    for (auto m = waits.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        found.append({ codeLineAt(code, match.capturedStart()), match.captured(1) });
    }
    static const QRegularExpression starts(QStringLiteral(R"(\b(kvPoolRun|QtConcurrent::run)\s*\()"));
    // The pointer is part of the loop's condition: a caller that passes no list skips this second
    // search altogether. Starting a task is not a wait, so it never enters the returned list.
    for (auto m = starts.globalMatch(code); poolStarts && m.hasNext();)
        poolStarts->append(codeLineAt(code, m.next().capturedStart()));
    return found;
}

// Companies 1 and 3 send cases and company 2 receives them in most tests; users 11 and 21 act for
// companies 1 and 2. Pairs carries two meanings below: (cloud id, target state) in the update
// list, but (cloud id, local id) in the list of steps made elsewhere.
constexpr uint PracticeId = 1, LabId = 2, OtherPracticeId = 3, PracticeUser = 11, LabUser = 21;
using Pairs = QList<QPair<uint, uint>>;
using Ids = QList<uint>;

// A cloud case row.
struct CloudCase {
    // Tests fill this struct with positional brace lists such as { 1, 2, 1, PracticeUser,
    // PracticeId, LabId, LabUser }, so the order of the members is part of those calls: a member
    // moved or inserted would shift values silently wherever the types still fit.
    uint id;
    // 0 is returned to the sender, 1 sent, 2 shipped, 3 finished. The local copies use the same
    // scale, with 0 also standing for a draft.
    uint avancement;
    // 0 until the receiver has stored its copy, 1 from then on; 2 marks a row that is left out, as
    // case 11 of decisionTable shows.
    uint send = 0;
    uint user1 = PracticeUser;
    uint societe = PracticeId;
    uint societe2 = LabId;
    // 0 means that no user of the receiving company has taken the case yet.
    uint user2 = 0;
    // Compared with the running program's version; 1.2 passes against the 1.201 that init sets.
    double version = 1.2;
    QString note;
};

// Inserts one cloud row whose sender-side local id is 100 + the cloud id, so cloud case 1 is the
// practice's 101 throughout.
bool seedCloud(const CloudCase& c)
{
    // The modification date is the current UTC time, which makes a seeded row young for the orphan
    // clean-up until a test sets it back. The local user 4 written here is the sender's own
    // numbering and may belong to somebody else in the receiver's database. The note is the last
    // argument filled in, so a percent sign in it would not be taken for a placeholder.
    return TestDbServer::execCloud(QStringLiteral(
        "INSERT INTO fiche (idFicheCloud, idFiche, send, idUser, idCloudUser1, idCloudSociete, "
        "idCloudSociete2, idCloudUser2, avancement, version, note_realisation, nom, prenom, "
        "nom_societe2, date_modif, date_creation) VALUES (%1, 100 + %1, %2, 4, %3, %4, %5, %6, %7, %8, '%9', "
        "'Durand', 'Léa', 'Labo', UTC_TIMESTAMP(), '2021-02-01 09:30:00')")
                                       .arg(c.id)
                                       .arg(c.send)
                                       .arg(c.user1)
                                       .arg(c.societe)
                                       .arg(c.societe2)
                                       .arg(c.user2)
                                       .arg(c.avancement)
                                       .arg(c.version)
                                       .arg(c.note));
}

// A local copy of a cloud case.
bool seedLocal(uint idFiche, uint idCloud, uint avancement, uint send = 1, uint user1 = PracticeUser,
    uint societe2 = LabId, uint user2 = 0, uint societe = PracticeId)
{
    // The sending company is placeholder %8 in the middle of the values because it is the last
    // parameter, added with a default. The note 'avant' is a marker: a test that still reads it
    // afterwards knows that no cloud note was copied over it. No local user is set, so tests that
    // depend on idUser write it themselves.
    return TestDbServer::execLocal(
        QStringLiteral("INSERT INTO fiche (idFiche, idCloudFiche, send, idCloudUser1, idCloudSociete, "
                       "idCloudSociete2, idCloudUser2, avancement, nom, prenom, nom_societe2, note_realisation) "
                       "VALUES (%1, %2, %3, %4, %8, %5, %6, %7, 'Durand', 'Léa', 'Labo', 'avant')")
            .arg(idFiche)
            .arg(idCloud)
            .arg(send)
            .arg(user1)
            .arg(societe2)
            .arg(user2)
            .arg(avancement)
            .arg(societe));
}

// A step begun here of user (the practice's by default).
BegunStep begun(BegunStep::Kind kind, uint idFiche, uint idCloudFiche, uint user = PracticeUser)
{
    // Builds the record without storing it; a test that wants the refresh to find it passes it to
    // BegunSteps::begin.
    BegunStep step;
    step.kind = kind;
    step.idFiche = idFiche;
    step.idCloudFiche = idCloudFiche;
    step.idCloudUser = user;
    // A fixed moment, given in UTC, lets completeBegunStepOnCloud compare the stored date exactly
    // and tell it from the time at which the completion ran.
    step.when = QDateTime(QDate(2026, 12, 18), QTime(9, 30, 5), Qt::UTC);
    return step;
}

// The condition is pasted in as it stands, so "1" counts the whole table, which is how several
// tests check that no stray row was stored.
int localCount(const QString& where)
{
    return localRead(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE ") + where).toInt();
}
} // namespace

// The refresh's comparison, the per-case operations and the refresh pass
// against the test cloud and object store.
class tst_CloudRefresh : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, and init and cleanup around every test function and again around
    // every data row, so rows of one table do not see each other's data.
    void initTestCase();
    void init();
    // Destroying the SQL_tools also ends the connections made to its archiveFiche signal. Their
    // lambdas hold references to local variables of the finished test, so they must not survive
    // into the next one.
    void cleanup() { sql.reset(); }

    void versionGate_data();
    void versionGate();
    void decisionTable();
    void begunStepLanding_data();
    void begunStepLanding();
    void completeBegunStepOnCloud_data();
    void completeBegunStepOnCloud();
    void refreshCompletesBegunSteps_data();
    void refreshCompletesBegunSteps();
    void stepsMadeOnAnotherComputer_data();
    void stepsMadeOnAnotherComputer();
    void copyAfterAnotherComputersStep_data();
    void copyAfterAnotherComputersStep();
    void unreadableRecordsAbandon();
    void unreachableCloudAbandons();
    void orphanCleanupSparesYoungRows();

    void applyNewCase_data();
    void applyNewCase();
    void applyNewCaseMarkRefusedKeepsOneCopy_data();
    void applyNewCaseMarkRefusedKeepsOneCopy();
    void applyNewCaseCutPicture();
    void cutPictureFetchedByNextRefresh_data();
    void cutPictureFetchedByNextRefresh();
    void applyGuard_data();
    void applyGuard();
    void finishedCaseDeletesNineObjects();
    void saveCloudFicheOnLocal_data();
    void saveCloudFicheOnLocal();
    void saveCloudFicheOnLocalCloudDown();
    void detach_data();
    void detach();
    void lookupWithoutUser();
    void unassignedReceived();

    void refreshStopsAtCaseInTransfer();
    void refreshRejectionPath();
    void refreshNothingToDo();
    void roadPracticeLabPractice();
    void twoLocalUsersOneDatabase();
    void windowWaitsFound_data();
    void windowWaitsFound();
    void refreshWaitsAnswering();

private:
    void loginAs(const QString& login);
    void putObjects(uint id, const QStringList& suffixes);
    // Returns the update list and fills the others; held receives the number of cases held back by
    // the version gate.
    Pairs compare(uint c, uint u, Ids* local, Ids* cloud, Ids* deleted, uint* held);
    // Runs f on the thread pool and blocks until its result is there, so lambdas may capture
    // locals by reference. The result is fetched from the future, hence f has to return a value:
    // calls that yield nothing are wrapped in lambdas ending with return 0.
    template <typename F> auto onPool(F f) -> decltype(f())
    {
        auto future = QtConcurrent::run(f);
        future.waitForFinished();
        return future.result();
    }

    // Lives for the whole run, together with the pictures in its store and the framing and failure
    // settings of its server, which is why init puts those back by hand.
    CloudRig rig;
    QScopedPointer<SQL_tools> sql;
};

void tst_CloudRefresh::initTestCase()
{
    // A failed check leaves this function at once and makes Qt Test skip the tests, so none of
    // them runs against a server that did not start.
    QVERIFY(TestDbServer::start());
    QVERIFY(rig.start());
}

// Brings both databases, the record files and the store to a known state. The order matters in
// places: the cloud reset needs the SQL_tools made just before it, and the companies are inserted
// after that reset.
void tst_CloudRefresh::init()
{
    QVERIFY(TestDbServer::resetLocal());
    TestDbServer::applySettings();
    rig.applyStorageSettings();
    sql.reset(new SQL_tools);
    QVERIFY(resetCloudFor(*sql));
    // Shares its whole number with the default case version 1.2, so the version gate lets cases
    // through unless a test sets another version.
    sql->setVersion(1.201f);
    // The records of begun steps and the kept deletions are files, which resetting the databases
    // does not touch. A record left by an earlier test would take its case out of the comparison's
    // lists.
    QFile::remove(BegunSteps::path());
    QFile::remove(cloud_storage::keptDeletionsPath());
    // Company 1 is the practice, type 0, and company 2 the laboratory, type 1; both logins are
    // filled in by one arg call, which replaces %3 and %4 together. Company 3 gets no row although
    // some cases name it as sender.
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("INSERT INTO societe (idSocieteCloud, nom, login, type, mail) VALUES (%1, 'Cabinet', '%3', "
                       "'0', ''), (%2, 'Labo', '%4', '1', '')")
            .arg(PracticeId)
            .arg(LabId)
            .arg(PracticeLogin, LabLogin)));
    // An empty name means that no object is refused; applyNewCase sets one and does not take it
    // back.
    rig.server()->setFailingObject(QString());
    // A framing can be set for a single object, and cutPictureFetchedByNextRefresh does so for
    // pictures of case 1. Their names are put back to the plain framing here.
    for (const QString& suffix : CloudObjectName::allSuffixes())
        rig.server()->setFraming(CloudObjectName::make(1, suffix), ObjectStoreServer::Framing::Length);
    // The store keeps objects between tests.
    for (uint id = 1; id <= 2; ++id)
        for (const QString& suffix : CloudObjectName::allSuffixes())
            if (rig.server()->contains(BuildLabel, CloudObjectName::make(id, suffix)))
                sql->getCloudStorage()->deleteObject(CloudObjectName::make(id, suffix));
    // Comes last, so that the deletions made just above do not stay in the request log that tests
    // read.
    rig.clearRequests();
}

void tst_CloudRefresh::loginAs(const QString& login)
{
    // Switches the cloud account for the calls that follow. Tests pass a login that has no
    // account, "nobody-here", to get a cloud that refuses them while the local database keeps
    // working.
    sql->setLogin(login);
    sql->setCredential(Credential);
}

void tst_CloudRefresh::putObjects(uint id, const QStringList& suffixes)
{
    // Gives each picture a content of its own: 64 times the suffix's second character, then the
    // suffix. "_pd" becomes 64 times p followed by _pd, 67 bytes; "_cd" and "_ct1" share the
    // filling but differ in their ends. A picture stored in the wrong column therefore fails the
    // comparison.
    for (const QString& s : suffixes)
        rig.server()->putObject(
            BuildLabel, CloudObjectName::make(id, s), QByteArray(64, s.at(1).toLatin1()) + s.toLatin1());
}

Pairs tst_CloudRefresh::compare(uint c, uint u, Ids* local, Ids* cloud, Ids* deleted, uint* held)
{
    // The comparison is called here without its two optional outputs, the completeness flag and
    // the list of steps made elsewhere; tests that need those call it directly.
    Pairs toUpdate;
    SQL_tools* tools = sql.data();
    *held = onPool([&] { return CloudExchange(tools).compareCloudFiches(c, u, &toUpdate, local, cloud, deleted); });
    return toUpdate;
}

void tst_CloudRefresh::versionGate_data()
{
    QTest::addColumn<double>("caseVersion");
    QTest::addColumn<float>("running");
    QTest::addColumn<bool>("fetched");
    // The rows fix that the whole number decides: 1.99 is fetched by 1.01 although it is much
    // newer, while 2.0 is held by 1.99 although it is barely newer.
    QTest::newRow("2.05 against 1.98: held") << 2.05 << 1.98f << false;
    QTest::newRow("1.99 against 1.01: fetched") << 1.99 << 1.01f << true;
    QTest::newRow("2.0 against 1.99: held") << 2.0 << 1.99f << false;
    // With the version unset at -1 even a case of version 0.5 is held, because 0 is still above
    // -1.
    QTest::newRow("0.5 against unset -1: held") << 0.5 << -1.0f << false;
}

// Checks the gate on both roads by which a case is fetched: as a new one, and as one whose local
// copy is missing.
void tst_CloudRefresh::versionGate()
{
    QFETCH(double, caseVersion);
    QFETCH(float, running);
    QFETCH(bool, fetched);
    loginAs(LabLogin);
    sql->setVersion(running);
    // A new received case and a shipped case the laboratory's user no longer holds.
    QVERIFY(seedCloud({ 1, 1, 0, PracticeUser, PracticeId, LabId, 0, caseVersion }));
    // Already marked as fetched (send 1) and taken by user 21, yet without a local row, so it
    // belongs in the list of copies to fetch again rather than among the new cases.
    QVERIFY(seedCloud({ 2, 1, 1, PracticeUser, OtherPracticeId, LabId, LabUser, caseVersion }));
    Ids local, cloud, deleted;
    // 99 cannot come from two seeded cases, so a comparison that failed to return its count would
    // show.
    uint held = 99;
    const Pairs toUpdate = compare(LabId, LabUser, &local, &cloud, &deleted, &held);
    QCOMPARE(held, fetched ? 0u : 2u);
    // Target state 0 in a pair asks for a new case to be fetched; the case with the lost copy goes
    // into the separate list checked next.
    QCOMPARE(toUpdate, fetched ? Pairs({ { 1u, 0u } }) : Pairs());
    QCOMPARE(cloud, fetched ? Ids({ 2u }) : Ids());
}

// Sets up all the situations in one database, so the check covers not just where each case lands
// but also that it lands in no second list. Local ids are 100 + the cloud id.
void tst_CloudRefresh::decisionTable()
{
    // Seen by the practice's user 11 of company 1; each case one cell.
    QVERIFY(seedCloud({ 1, 0, 1, PracticeUser, PracticeId, LabId, LabUser, 1.2, QStringLiteral("teinte fausse") }));
    // The cloud row is back at 0 while the copy still says sent, and its note gives the reason.
    QVERIFY(seedLocal(101, 1, 1)); // returned: rejection path, note copied
    QVERIFY(seedLocal(102, 2, 1)); // gone from the cloud, state 1, no order row: rejection path
    QVERIFY(seedLocal(103, 3, 2)); // gone, state 2, no order row: not finished, rejection path
    QVERIFY(seedLocal(115, 15, 1)); // gone, state 1, its order shipped: not finished, rejection path
    // In these order rows the last two values are the order's state and the cloud id of its case.
    // The states are 1 sent, 2 shipped, 3 finished and -1 sent back. Here the order of case 15 is
    // shipped, which is not enough to let the sender's copy go.
    QVERIFY(TestDbServer::execCloud("INSERT INTO commandes VALUES (NULL, 'a', 'b', NOW(), NULL, 2, 15)"));
    QVERIFY(seedLocal(120, 20, 2)); // gone, state 2, its order finished elsewhere: leaves
    // Same cloud side as case 3, no row left, but this order is at 3. That single value moves the
    // case from the rejection path to the list of steps made elsewhere.
    QVERIFY(TestDbServer::execCloud("INSERT INTO commandes VALUES (NULL, 'a', 'b', NOW(), NULL, 3, 20)"));
    // Received by company 1, taken by user 11 here, shipped on the cloud from
    // another computer: leaves, never shipped here.
    QVERIFY(seedCloud({ 16, 2, 1, 50, OtherPracticeId, PracticeId, PracticeUser }));
    // The trailing arguments make this a received copy: sent by user 50 of company 3, received by
    // company 1 and taken by user 11. The sending company comes last in the call, unlike in
    // seedCloud.
    QVERIFY(seedLocal(116, 16, 1, 1, 50, PracticeId, PracticeUser, OtherPracticeId));
    // Received, sent back to its sender from another computer: leaves, never
    // a rejection of its own.
    QVERIFY(seedCloud({ 17, 0, 1, 50, OtherPracticeId, PracticeId, 0 }));
    // The cloud state 0 is the same as for case 1. What differs is the side: company 1 is the
    // receiver here, so the return is its own doing and no refusal to report.
    QVERIFY(seedLocal(117, 17, 1, 1, 50, PracticeId, PracticeUser, OtherPracticeId));
    QVERIFY(seedLocal(104, 4, 0)); // gone, state 0: nothing
    QVERIFY(seedLocal(105, 5, 3)); // gone, state 3: nothing
    QVERIFY(seedCloud({ 6, 1, 1 }));
    // The copy is ahead of its cloud row, 2 against 1; it is the one case expected in the deleted
    // list.
    QVERIFY(seedLocal(106, 6, 2)); // sent on the cloud, shipped here
    QVERIFY(seedCloud({ 7, 2, 1, PracticeUser, PracticeId, LabId, LabUser }));
    QVERIFY(seedLocal(107, 7, 1)); // shipped: (7, 2)
    QVERIFY(seedCloud({ 8, 1, 1 }));
    // Listed although a pair with target 1 has no effect when applied; applyGuard checks that with
    // its last row.
    QVERIFY(seedLocal(108, 8, 0)); // (8, 1), which changes nothing later
    QVERIFY(seedCloud({ 9, 2, 1, PracticeUser, PracticeId, LabId, LabUser })); // lost copy: fetched again
    QVERIFY(seedCloud({ 10, 3, 1 })); // finished, no copy: not seen
    QVERIFY(seedCloud({ 11, 1, 2 }));
    // The row still exists on the cloud, so the copy must not be taken for one whose case is gone;
    // it ends up in no list.
    QVERIFY(seedLocal(111, 11, 1)); // excluded on the cloud (send 2): not vanished
    QVERIFY(seedCloud({ 12, 1, 0 })); // sent, no copy: fetched again
    // Received by company 1 in state 2, not taken by a user: not copied.
    QVERIFY(seedCloud({ 13, 2, 1, 50, OtherPracticeId, PracticeId, 0 }));
    // Received by company 1 in state 1, no user yet: copied.
    QVERIFY(seedCloud({ 14, 1, 1, 50, OtherPracticeId, PracticeId, 0 }));
    // Steps begun here: their records decide, in no list, never fetched again.
    QVERIFY(seedCloud({ 18, 0, 1, PracticeUser, PracticeId, LabId, LabUser }));
    // Without its record this case would follow case 1 into the rejection path and take over the
    // cloud's note. The last check of this test reads the note to show that it did not.
    QVERIFY(seedLocal(118, 18, 1));
    // Looks just like case 20, gone with its order at 3, apart from the record of a finish begun
    // here.
    QVERIFY(seedLocal(119, 19, 2));
    QVERIFY(TestDbServer::execCloud("INSERT INTO commandes VALUES (NULL, 'a', 'b', NOW(), NULL, 3, 19)"));
    QVERIFY(seedCloud({ 21, 2, 1, 50, OtherPracticeId, PracticeId, PracticeUser }));
    // Looks just like case 16, shipped on the cloud and still sent here, apart from the record of
    // a shipping begun here.
    QVERIFY(seedLocal(121, 21, 1, 1, 50, PracticeId, PracticeUser, OtherPracticeId));
    // The records have to be stored before the comparison runs, as it reads them to leave their
    // cases to the code that completes begun steps.
    for (const BegunStep& step : { begun(BegunStep::Kind::Finish, 118, 18), begun(BegunStep::Kind::Finish, 119, 19),
             begun(BegunStep::Kind::Ship, 121, 21) })
        QVERIFY(BegunSteps::begin(step));

    Ids local, cloud, deleted;
    uint held = 99;
    Pairs toUpdate;
    Pairs elsewhere;
    SQL_tools* tools = sql.data();
    // Called directly because the list of steps made elsewhere is wanted; the completeness flag is
    // passed as null.
    held = onPool([&] {
        return CloudExchange(tools).compareCloudFiches(
            PracticeId, PracticeUser, &toUpdate, &local, &cloud, &deleted, nullptr, &elsewhere);
    });
    QCOMPARE(held, 0u);
    // Cloud id and target state: case 7 goes to shipped, case 8 to sent.
    QCOMPARE(toUpdate, Pairs({ { 7u, 2u }, { 8u, 1u } }));
    // Cloud id and local id this time, not a state: the copies named here are to be removed.
    QCOMPARE(elsewhere, Pairs({ { 16u, 116u }, { 17u, 117u }, { 20u, 120u } }));
    // These are cloud ids, not local ones: case 1 came back, and 2, 3 and 15 have no cloud row and
    // no finished order to explain it.
    QCOMPARE(local, Ids({ 1u, 2u, 3u, 15u }));
    QCOMPARE(cloud, Ids({ 9u, 12u, 14u }));
    QCOMPARE(deleted, Ids({ 6u }));
    // The comparison itself copies the reason into the local row, so it is at hand when the
    // rejection is shown later, by which time the cloud row may be gone.
    QCOMPARE(localRead("SELECT note_realisation FROM fiche WHERE idFiche = 101").toString(),
        QStringLiteral("teinte fausse"));
    // Case 2 has no cloud row, hence no reason to copy: its own note stays.
    QCOMPARE(localRead("SELECT note_realisation FROM fiche WHERE idFiche = 102").toString(), QStringLiteral("avant"));
    QCOMPARE(localRead("SELECT note_realisation FROM fiche WHERE idFiche = 118").toString(), QStringLiteral("avant"));
}

// Whether a step begun here landed, read from the cloud alone.
void tst_CloudRefresh::begunStepLanding_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("cloudState"); // -1: the row is gone
    QTest::addColumn<int>("order"); // the order row's state; -2: none
    QTest::addColumn<int>("landing");
    using L = CloudExchange::Landing;
    // The enum values travel through the data table as plain int, which needs no metatype
    // registration, and are cast back in the test.
    const int ship = int(BegunStep::Kind::Ship), finish = int(BegunStep::Kind::Finish);
    // While the row exists it settles a shipping by itself: state 1 says not landed and state 2
    // landed, even with the order row still at 1.
    QTest::newRow("ship, row still sent") << ship << 1 << 1 << int(L::NotLanded);
    QTest::newRow("ship, row shipped, order left at 1") << ship << 2 << 1 << int(L::Landed);
    // Once the row is gone the order row has to answer. States 2 and 3 prove that the case was
    // shipped at some point; 1, -1 or no order row prove nothing, and the step counts as not
    // landed.
    QTest::newRow("ship, row finished since, order finished") << ship << -1 << 3 << int(L::Landed);
    QTest::newRow("ship, row gone, order shipped") << ship << -1 << 2 << int(L::Landed);
    QTest::newRow("ship, row gone, order still sent") << ship << -1 << 1 << int(L::NotLanded);
    QTest::newRow("ship, row gone, order sent back") << ship << -1 << -1 << int(L::NotLanded);
    QTest::newRow("ship, row gone, no order row") << ship << -1 << -2 << int(L::NotLanded);
    // A finish removes the cloud row, so the row's presence or absence is the whole answer here;
    // the order is at 2 in both of these cases.
    QTest::newRow("finish, row still there") << finish << 2 << 2 << int(L::NotLanded);
    QTest::newRow("finish, row gone") << finish << -1 << 2 << int(L::Landed);
}

void tst_CloudRefresh::begunStepLanding()
{
    QFETCH(int, kind);
    QFETCH(int, cloudState);
    QFETCH(int, order);
    QFETCH(int, landing);
    // No row is seeded for -1, which plays a case already removed from the cloud.
    if (cloudState >= 0)
        QVERIFY(seedCloud({ 1, uint(cloudState), 1, PracticeUser, PracticeId, LabId, LabUser }));
    // The limit is -2 and not 0 because -1 is a real order state, sent back, that must be
    // inserted.
    if (order > -2)
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO commandes VALUES (NULL, 'a', 'b', NOW(), NULL, %1, 1)").arg(order)));
    // Local case 101 is never inserted: the answer has to come from the cloud without any look at
    // the copy.
    const BegunStep step = begun(BegunStep::Kind(kind), 101, 1);
    SQL_tools* tools = sql.data();
    QCOMPARE(int(onPool([=] { return CloudExchange(tools).begunStepLanding(step); })), landing);
    // A cloud that cannot be read tells nothing.
    loginAs(QStringLiteral("nobody-here"));
    // Unknown has to stay distinct from NotLanded, since the refresh drops the record of a step
    // that did not land. Mixing them up would lose a landed step whenever the cloud is out of
    // reach.
    QCOMPARE(onPool([=] { return CloudExchange(tools).begunStepLanding(step); }), CloudExchange::Landing::Unknown);
}

// The cloud side of a landed step, as its road writes it.
void tst_CloudRefresh::completeBegunStepOnCloud_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("orderBefore");
    QTest::addColumn<int>("orderAfter");
    QTest::addColumn<bool>("dated");
    const int ship = int(BegunStep::Kind::Ship), finish = int(BegunStep::Kind::Finish);
    QTest::newRow("ship, order left at 1") << ship << 1 << 2 << true;
    // The order is never moved backwards: it was finished in the meantime, so it stays at 3 and
    // receives no date.
    QTest::newRow("ship, finished meanwhile") << ship << 3 << 3 << false;
    // A finish brings the order to 3 from either earlier state and leaves the completion date
    // empty, as only the shipping writes it.
    QTest::newRow("finish, order left shipped") << finish << 2 << 3 << false;
    QTest::newRow("finish, order left at 1") << finish << 1 << 3 << false;
}

void tst_CloudRefresh::completeBegunStepOnCloud()
{
    QFETCH(int, kind);
    QFETCH(int, orderBefore);
    QFETCH(int, orderAfter);
    QFETCH(bool, dated);
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("INSERT INTO commandes VALUES (NULL, 'a', 'b', NOW(), NULL, %1, 1)").arg(orderBefore)));
    putObjects(1, CloudObjectName::allSuffixes());
    const BegunStep step = begun(BegunStep::Kind(kind), 101, 1);
    SQL_tools* tools = sql.data();
    // No cloud case row is seeded; the completion works on the order row and the pictures, with
    // nothing but the record to go by.
    QVERIFY(onPool([=] { return CloudExchange(tools).completeBegunStepOnCloud(step); }));
    QCOMPARE(cloudRead("SELECT etat FROM commandes WHERE idCloudFiche = 1").toInt(), orderAfter);
    // The date stored is the moment kept in the record, not the time at which the completion was
    // made up for.
    QCOMPARE(cloudRead("SELECT dateRealisation FROM commandes WHERE idCloudFiche = 1").toDateTime(),
        dated ? step.when.toUTC() : QDateTime());
    const bool finished = kind == int(BegunStep::Kind::Finish);
    // A finish also removes the pictures of the case; after a shipping the sender still has to
    // fetch them, so they must all be there.
    QCOMPARE(rig.objectsOf(1, CloudObjectName::allSuffixes()),
        finished ? QStringList() : CloudObjectName::allSuffixes());
    QVERIFY(cloud_storage::keptDeletions().isEmpty());
}

// The refresh completes a step begun here whose end was not seen: its
// archive asked for once, then the copy deleted and its record gone; a
// step whose statement did not land is dropped, its copy kept as it was.
void tst_CloudRefresh::refreshCompletesBegunSteps_data()
{
    QTest::addColumn<bool>("landed");
    // Makes the pass fail between the archive and the removal of the copy, the point at which a
    // repeat could archive the case twice.
    QTest::addColumn<bool>("deleteFailsOnce");
    QTest::newRow("landed") << true << false;
    QTest::newRow("landed, the copy's delete fails once") << true << true;
    QTest::newRow("not landed") << false << false;
}

void tst_CloudRefresh::refreshCompletesBegunSteps()
{
    QFETCH(bool, landed);
    QFETCH(bool, deleteFailsOnce);
    loginAs(LabLogin);
    // The laboratory's user 21 ships case 1 received from the practice.
    QVERIFY(seedCloud({ 1, landed ? 2u : 1u, 1, PracticeUser, PracticeId, LabId, LabUser }));
    // The order is left at 1 even where the shipping landed, so bringing it to 2 is work the
    // refresh has to do.
    QVERIFY(TestDbServer::execCloud("INSERT INTO commandes VALUES (NULL, 'a', 'b', NOW(), NULL, 1, 1)"));
    QVERIFY(seedLocal(101, 1, 1, 1, PracticeUser, LabId, LabUser));
    QVERIFY(BegunSteps::begin(begun(BegunStep::Kind::Ship, 101, 1, LabUser)));
    QList<uint> archived;
    // Takes the part of the window's archiving: it notes the id and reports success through the
    // pointer.
    connect(sql.data(), &SQL_tools::archiveFiche, this, [&](uint id, bool* written) {
        archived << id;
        *written = true;
    });
    // The trigger makes the local database refuse to delete a case, so the copy outlives the first
    // pass although its archive was written.
    if (deleteFailsOnce)
        QVERIFY(TestDbServer::execLocal("CREATE TRIGGER refuse_delete BEFORE DELETE ON fiche FOR EACH ROW "
                                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    int dialogs = 0;
    // Every pass uses a new CloudRefresh, so nothing a pass object remembers can help the next
    // one. Rejections and message boxes go into one counter, as neither may appear.
    const auto refreshOnce = [&] {
        CloudRefresh lab(sql.data(), LabId, LabUser, 8);
        lab.setRejectionDialog([&](const CloudRefresh::Rejection&) { ++dialogs; });
        lab.setMessageBox([&](const QString&, const QString&) { ++dialogs; });
        lab.refreshFromCloud({});
    };
    refreshOnce();
    // After the failed pass the archive has been asked for while the copy and its record are both
    // still there; the record is what lets the next pass find the unfinished step.
    if (deleteFailsOnce) {
        QCOMPARE(archived, QList<uint>({ 101 }));
        QCOMPARE(localCount("idFiche = 101"), 1);
        QVERIFY(BegunSteps::find(101));
        QVERIFY(TestDbServer::execLocal("DROP TRIGGER refuse_delete"));
        refreshOnce();
    }
    // Still a single entry after the second pass: a written archive is not asked for again.
    QCOMPARE(archived, landed ? QList<uint>({ 101 }) : QList<uint>());
    QCOMPARE(localCount("idFiche = 101"), landed ? 0 : 1);
    // The record goes in either case, with the completed step or with the one that did not land.
    QVERIFY(!BegunSteps::find(101));
    QCOMPARE(cloudRead("SELECT etat FROM commandes WHERE idCloudFiche = 1").toInt(), landed ? 2 : 1);
    QCOMPARE(dialogs, 0);
    // A further pass finds nothing left to complete, and the copy of the step that did not land is
    // not archived or reported either.
    refreshOnce();
    QCOMPARE(archived.size(), landed ? 1 : 0);
    QCOMPARE(dialogs, 0);
}

// The second computer of a company: a ship or a finish made on the first
// one reaches its copies through the refresh with no record of its own. No
// archive is asked for, no rejection told, no copy turned back into a draft.
void tst_CloudRefresh::stepsMadeOnAnotherComputer_data()
{
    QTest::addColumn<QString>("who");
    QTest::newRow("laboratory, refreshed between ship and finish") << "lab";
    QTest::newRow("laboratory, not refreshed between them") << "lab-late";
    QTest::newRow("practice, refreshed between ship and finish") << "practice";
    QTest::newRow("practice, not refreshed between them") << "practice-late";
}

void tst_CloudRefresh::stepsMadeOnAnotherComputer()
{
    QFETCH(QString, who);
    const bool lab = who.startsWith(QLatin1String("lab"));
    // The late rows skip the pass between the two steps, so the copy jumps from sent straight to a
    // case that no longer exists on the cloud.
    const bool late = who.endsWith(QLatin1String("late"));
    loginAs(lab ? LabLogin : PracticeLogin);
    const uint company = lab ? LabId : PracticeId;
    const uint user = lab ? LabUser : PracticeUser;
    QVERIFY(seedCloud({ 1, 1, 1, PracticeUser, PracticeId, LabId, LabUser }));
    QVERIFY(TestDbServer::execCloud("INSERT INTO commandes VALUES (NULL, 'a', 'b', NOW(), NULL, 1, 1)"));
    // A received copy carries send 1, the practice's own case send 0; apart from that the two rows
    // are alike.
    QVERIFY(seedLocal(101, 1, 1, lab ? 1 : 0, PracticeUser, LabId, LabUser));
    QList<uint> archived;
    // Records requests so that the test can show there were none: archiving belongs to the
    // computer on which the step was made.
    connect(sql.data(), &SQL_tools::archiveFiche, this, [&](uint id, bool* written) {
        archived << id;
        *written = true;
    });
    int dialogs = 0;
    const auto refreshOnce = [&] {
        CloudRefresh refresh(sql.data(), company, user, 8);
        refresh.setRejectionDialog([&](const CloudRefresh::Rejection&) { ++dialogs; });
        refresh.setMessageBox([&](const QString&, const QString&) { ++dialogs; });
        refresh.refreshFromCloud({});
    };
    // The first computer ships.
    QVERIFY(TestDbServer::execCloud("UPDATE fiche SET avancement = 2, dateDeliver = '2026-12-24 12:00:00'"));
    // No record is written on this side, so the cloud row and the order row are all the refresh
    // can learn from.
    QVERIFY(TestDbServer::execCloud("UPDATE commandes SET etat = 2, dateRealisation = UTC_TIMESTAMP()"));
    if (!late) {
        refreshOnce();
        // The laboratory keeps no copy of a shipped case on any computer.
        QCOMPARE(localCount("idFiche = 101"), lab ? 0 : 1);
        // The practice's copy follows the cloud to shipped and stays, because the practice has yet
        // to finish the case.
        if (!lab)
            QCOMPARE(localRead("SELECT avancement FROM fiche WHERE idFiche = 101").toInt(), 2);
    }
    // The practice's first computer finishes.
    QVERIFY(TestDbServer::execCloud("DELETE FROM fiche"));
    // With the case row deleted, the order's state 3 is the only trace that tells a finished case
    // from one that was withdrawn.
    QVERIFY(TestDbServer::execCloud("UPDATE commandes SET etat = 3"));
    refreshOnce();
    // Looks the case up by its cloud id, and next by a cloud id of 0, which is what a copy turned
    // back into a draft would have.
    QCOMPARE(localCount("idCloudFiche = 1"), 0);
    QCOMPARE(localCount("idCloudFiche = 0"), 0); // never back as a draft
    QCOMPARE(archived, QList<uint>());
    QCOMPARE(dialogs, 0);
    QCOMPARE(cloudRead("SELECT etat FROM commandes WHERE idCloudFiche = 1").toInt(), 3);
}

// One computer of a company refreshes after a step made on another one, or
// after its case left the cloud some other way. A received copy (the
// laboratory's) goes, with no archive and no box, whether the cloud row was
// shipped, refused or sent back, or the row is gone with its order row saying
// so: the laboratory keeps no copy of such a case on any computer, never one
// in the shipped state. The practice's own copy goes silently only once its
// order row says finished; a case that left the cloud otherwise is told
// (refused, by the rejection dialog) and kept as a draft. Nothing the other
// side holds is touched.
void tst_CloudRefresh::copyAfterAnotherComputersStep_data()
{
    // The cells combine the copy's side and state with what is left on the cloud; "leaves" means
    // gone silently, "archived" gone after an archive, and the two others keep a draft and tell
    // the user.
    QTest::addColumn<bool>("lab");
    QTest::addColumn<int>("localState");
    QTest::addColumn<int>("localUser2"); // the copy's receiving user
    QTest::addColumn<int>("cloudState"); // -1: the row is gone
    QTest::addColumn<int>("cloudUser2");
    QTest::addColumn<int>("order"); // the order row's state; -2: none
    QTest::addColumn<QString>("outcome"); // "leaves", "draft", "refused elsewhere", "archived"
    // Here lab is the user id 21, while the first column says whether the laboratory is the one
    // refreshing.
    const int lab = LabUser;
    QTest::newRow("lab, sent back from computer 1") << true << 1 << lab << 0 << 0 << -1 << "leaves";
    QTest::newRow("lab, shipped from computer 1") << true << 1 << lab << 2 << lab << 2 << "leaves";
    // The acceptance was made on the other computer, so the copy here still names no receiving
    // user; the cloud row does.
    QTest::newRow("lab, not accepted here, shipped from computer 1") << true << 1 << 0 << 2 << lab << 2 << "leaves";
    QTest::newRow("lab, shipped copy kept by an earlier refresh") << true << 2 << lab << 2 << lab << 2 << "leaves";
    QTest::newRow("lab, finished on the cloud") << true << 1 << lab << 3 << lab << 2 << "leaves";
    QTest::newRow("lab, refused on computer 1, taken back by the practice")
        << true << 1 << 0 << -1 << 0 << -1 << "leaves";
    QTest::newRow("lab, shipped, row gone") << true << 1 << lab << -1 << 0 << 2 << "leaves";
    QTest::newRow("lab, finished by the practice") << true << 1 << lab << -1 << 0 << 3 << "leaves";
    // The one laboratory row that asks for an archive. The row is gone while the order still says
    // sent, so nothing shows a step by the laboratory itself.
    QTest::newRow("lab, withdrawn, not accepted here") << true << 1 << 0 << -1 << 0 << 1 << "archived";
    // The cloud row is alive and still at sent, but it names user 22, so the copy leaves the list
    // of user 21.
    QTest::newRow("lab, not accepted here, accepted by a colleague")
        << true << 1 << 0 << 1 << lab + 1 << 1 << "leaves";
    // For the practice a missing row is explained by order state 3 alone. With state 2, state 1 or
    // no order row, as in the rows after the next, the case is told and kept as a draft.
    QTest::newRow("practice, finished on computer 1") << false << 2 << lab << -1 << 0 << 3 << "leaves";
    QTest::newRow("practice, finished on computer 1, not seen shipped") << false << 1 << 0 << -1 << 0 << 3 << "leaves";
    QTest::newRow("practice, shipped copy, row gone, order shipped") << false << 2 << lab << -1 << 0 << 2 << "draft";
    QTest::newRow("practice, sent copy, row gone, order shipped") << false << 1 << 0 << -1 << 0 << 2 << "draft";
    QTest::newRow("practice, shipped copy, row gone, no order row") << false << 2 << lab << -1 << 0 << -2 << "draft";
    QTest::newRow("practice, sent copy, row gone, order sent") << false << 1 << 0 << -1 << 0 << 1 << "draft";
    // Order state -1 shows that the laboratory refused, but the other computer already took the
    // cloud row, and the reason went with it.
    QTest::newRow("practice, refusal taken by computer 1") << false << 1 << 0 << -1 << 0 << -1 << "refused elsewhere";
}

void tst_CloudRefresh::copyAfterAnotherComputersStep()
{
    QFETCH(bool, lab);
    QFETCH(int, localState);
    QFETCH(int, localUser2);
    QFETCH(int, cloudState);
    QFETCH(int, cloudUser2);
    QFETCH(int, order);
    QFETCH(QString, outcome);
    loginAs(lab ? LabLogin : PracticeLogin);
    const uint company = lab ? LabId : PracticeId;
    const uint user = lab ? LabUser : PracticeUser;
    if (cloudState >= 0)
        QVERIFY(seedCloud({ 1, uint(cloudState), 1, PracticeUser, PracticeId, LabId, uint(cloudUser2), 1.2,
            QStringLiteral("teinte fausse") }));
    if (order > -2)
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO commandes VALUES (NULL, 'a', 'b', NOW(), NULL, %1, 1)").arg(order)));
    // The laboratory's rows check at the end that these pictures are still in the store.
    putObjects(1, CloudObjectName::sentSuffixes());
    QVERIFY(seedLocal(101, 1, uint(localState), 1, PracticeUser, LabId, uint(localUser2)));
    // This computer's user; the copy came with the local user of the
    // computer that sent it.
    QVERIFY(TestDbServer::execLocal(
        QStringLiteral("INSERT INTO utilisateur (idUtilisateur, nom, idCloud) VALUES (8, 'Ici', %1)").arg(user)));
    // User 3 does not exist on this computer, whose user is 8. A draft left under 3 would not be
    // listed here, so the refresh has to hand it over.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET idUser = 3 WHERE idFiche = 101")));
    QList<uint> archived;
    connect(sql.data(), &SQL_tools::archiveFiche, this, [&](uint id, bool* written) {
        archived << id;
        *written = true;
    });
    QList<CloudRefresh::Rejection> told;
    int boxes = 0;
    {
        // Uses run instead of refreshFromCloud because its report carries the outcome, which shows
        // that the pass got to its end.
        CloudRefresh refresh(sql.data(), company, user, 8);
        refresh.setRejectionDialog([&](const CloudRefresh::Rejection& r) { told << r; });
        refresh.setMessageBox([&](const QString&, const QString&) { ++boxes; });
        QCOMPARE(refresh.run({}).outcome, CloudRoad::Outcome::Done);
    }
    QCOMPARE(boxes, 0);
    if (outcome == QLatin1String("leaves") || outcome == QLatin1String("archived")) {
        // Both conditions are needed: the first would catch a copy fetched again under a new local
        // id, the second the old row turned into a draft, which has lost its cloud id.
        QCOMPARE(localCount("idCloudFiche = 1 OR idFiche = 101"), 0);
        QCOMPARE(told.size(), 0);
        QCOMPARE(archived, outcome == QLatin1String("archived") ? QList<uint>({ 101 }) : QList<uint>());
    } else {
        // Told, and kept as a draft with its pictures and order.
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().idFiche, 101u);
        // For a refusal collected elsewhere the dialog is told that the reason was taken by
        // another computer, and gets an empty reason rather than the copy's old note.
        const bool elsewhere = outcome == QLatin1String("refused elsewhere");
        QCOMPARE(told.first().reasonTakenElsewhere, elsewhere);
        if (elsewhere)
            QVERIFY(told.first().noteRealisation.isEmpty());
        // A draft has no cloud id, state 0 and send 0, so it can be sent again as a new case.
        QCOMPARE(localCount("idFiche = 101 AND avancement = 0 AND idCloudFiche = 0 AND send = 0"), 1);
        // A draft of this computer's user, listed here.
        QCOMPARE(localCount("idFiche = 101 AND idUser = 8"), 1);
        QCOMPARE(archived, QList<uint>());
    }
    // What the other side holds stays: the cloud row, its pictures (a
    // laboratory deletes nothing on the cloud), the order row.
    QCOMPARE(cloudRead("SELECT COUNT(*) FROM fiche").toInt(), cloudState >= 0 ? 1 : 0);
    if (cloudState >= 0)
        QCOMPARE(cloudRead("SELECT avancement FROM fiche WHERE idFicheCloud = 1").toInt(), cloudState);
    if (lab)
        QCOMPARE(rig.objectsOf(1, CloudObjectName::sentSuffixes()), CloudObjectName::sentSuffixes());
    if (order > -2)
        QCOMPARE(cloudRead("SELECT etat FROM commandes WHERE idCloudFiche = 1").toInt(), order);
    // Every computer of the company then shows it the same way: a second
    // refresh changes nothing more and tells nothing more.
    {
        // The lists and counters of the first pass are kept and go on counting, so the totals
        // below would show anything reported twice.
        CloudRefresh again(sql.data(), company, user, 8);
        again.setRejectionDialog([&](const CloudRefresh::Rejection& r) { told << r; });
        again.setMessageBox([&](const QString&, const QString&) { ++boxes; });
        again.run({});
    }
    QCOMPARE(told.size(), outcome == QLatin1String("leaves") || outcome == QLatin1String("archived") ? 0 : 1);
    QCOMPARE(boxes, 0);
    QCOMPARE(archived.size(), outcome == QLatin1String("archived") ? 1 : 0);
}

// The records of the steps begun here cannot be read (another account's
// file): no copy may be taken for one whose step was made elsewhere.
void tst_CloudRefresh::unreadableRecordsAbandon()
{
    // State 2 with its order at 3 is the situation in which a copy is removed silently. It may
    // only be judged so when the records can show that the finish was not begun here.
    QVERIFY(seedLocal(103, 3, 2)); // gone, finished elsewhere: would leave
    QVERIFY(TestDbServer::execCloud("INSERT INTO commandes VALUES (NULL, 'a', 'b', NOW(), NULL, 3, 3)"));
    // A case the company sent to nobody, left over: the refresh would clean it up.
    QVERIFY(seedCloud({ 4, 1, 0, PracticeUser, PracticeId, 0 }));
    // Two hours make case 4, which has no receiving company, old enough for the orphan clean-up;
    // so its survival shows that the clean-up did not run.
    QVERIFY(TestDbServer::execCloud("UPDATE fiche SET date_modif = UTC_TIMESTAMP() - INTERVAL 2 HOUR"));
    QVERIFY(QDir().mkpath(QFileInfo(BegunSteps::path()).absolutePath()));
    // A link sits where the records file belongs. It is not accepted as the records file, and the
    // message checked below names it with the word "lien".
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), BegunSteps::path()));
    Ids local, cloud, deleted;
    uint held = 99;
    Pairs toUpdate;
    Pairs elsewhere;
    // Starts as true so that the comparison has to clear it itself.
    bool complete = true;
    SQL_tools* tools = sql.data();
    held = onPool([&] {
        return CloudExchange(tools).compareCloudFiches(
            PracticeId, PracticeUser, &toUpdate, &local, &cloud, &deleted, &complete, &elsewhere);
    });
    QVERIFY(!complete);
    QVERIFY(elsewhere.isEmpty() && local.isEmpty() && toUpdate.isEmpty());
    // The cloud side is left alone as well: the orphan clean-up, which otherwise runs within the
    // comparison, did not happen.
    QCOMPARE(cloudRead("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = 4").toInt(), 1);
    // The refresh stops before anything and says why as that file, not as
    // the cloud: nothing changed, here or on the cloud.
    CloudRefreshReport report;
    {
        CloudRefresh refresh(sql.data(), PracticeId, PracticeUser, 7);
        report = refresh.run({});
    }
    // The outcome is the one for a cloud that could not be reached; the unreadable text alone
    // tells the two apart, and it has to name the file and what is wrong with it.
    QCOMPARE(report.outcome, CloudRoad::Outcome::Offline);
    QVERIFY2(report.unreadable.contains(BegunSteps::path()), qPrintable(report.unreadable));
    QVERIFY2(report.unreadable.contains(QStringLiteral("lien")), qPrintable(report.unreadable));
    QCOMPARE(localCount("idFiche = 103"), 1);
    QCOMPARE(cloudRead("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = 4").toInt(), 1);
    // Removes the link itself and not what it points to, after which there simply are no records.
    QFile::remove(BegunSteps::path());
    // Readable again: the refresh runs, and tells nothing of the file.
    {
        CloudRefresh refresh(sql.data(), PracticeId, PracticeUser, 7);
        report = refresh.run({});
    }
    QCOMPARE(report.outcome, CloudRoad::Outcome::Done);
    QVERIFY(report.unreadable.isEmpty());
    // With the records readable, and holding nothing about this case, the finish counts as made
    // elsewhere and the copy goes.
    QCOMPARE(localCount("idFiche = 103"), 0);
}

void tst_CloudRefresh::unreachableCloudAbandons()
{
    QVERIFY(seedCloud({ 1, 2, 1, PracticeUser, PracticeId, LabId, LabUser }));
    QVERIFY(seedLocal(101, 1, 1));
    QVERIFY(seedLocal(102, 2, 1));
    loginAs(QStringLiteral("nobody-here")); // the cloud refuses the account
    // The list starts with a leftover value, so the check below proves that an abandoned
    // comparison clears its outputs rather than leaving them as they came.
    Ids local { 5 }, cloud, deleted;
    uint held = 99;
    const Pairs toUpdate = compare(PracticeId, PracticeUser, &local, &cloud, &deleted, &held);
    QCOMPARE(held, 0u);
    QVERIFY(toUpdate.isEmpty() && local.isEmpty() && cloud.isEmpty() && deleted.isEmpty());
    // An unanswered query must not be read as an empty cloud: by that reading the two sent copies
    // would look as if their cases were gone, and go down the rejection path.
    QCOMPARE(localCount("avancement = 1"), 2);
}

// A row without a receiving company is either a send still under way or what an interrupted send
// left behind. Nothing but its age tells them apart.
void tst_CloudRefresh::orphanCleanupSparesYoungRows()
{
    QVERIFY(seedCloud({ 1, 1, 0, PracticeUser, PracticeId, 0 })); // a send in progress
    QVERIFY(seedCloud({ 2, 1, 0, PracticeUser, PracticeId, 0 }));
    // Only case 2 is aged; case 1 keeps the time of its insertion.
    QVERIFY(TestDbServer::execCloud("UPDATE fiche SET date_modif = UTC_TIMESTAMP() - INTERVAL 2 HOUR "
                                    "WHERE idFicheCloud = 2"));
    putObjects(1, CloudObjectName::sentSuffixes());
    putObjects(2, CloudObjectName::sentSuffixes());
    Ids local, cloud, deleted;
    uint held = 0;
    // The clean-up is a side effect of the comparison, whose lists do not matter here.
    compare(PracticeId, PracticeUser, &local, &cloud, &deleted, &held);
    QCOMPARE(cloudRead("SELECT GROUP_CONCAT(idFicheCloud) FROM fiche").toString(), QStringLiteral("1"));
    // The pictures of the orphan go along with its row, while those of the young case stay.
    QCOMPARE(rig.objectsOf(2, CloudObjectName::sentSuffixes()), QStringList());
    QCOMPARE(rig.objectsOf(1, CloudObjectName::sentSuffixes()), CloudObjectName::sentSuffixes());
}

void tst_CloudRefresh::applyNewCase_data()
{
    QTest::addColumn<QStringList>("objects");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("fetched");
    const QStringList all = CloudObjectName::sentSuffixes();
    QTest::newRow("all pictures") << all << QString() << true;
    // A context photo that the store does not hold is no obstacle, since a case may have been sent
    // without them; its column stays empty.
    QTest::newRow("no context photos") << QStringList({ "_pd", "_cd" }) << QString() << true;
    // The "_pd" and "_cd" pictures are different: a case without its "_cd" is not stored at all.
    QTest::newRow("spectral block missing") << QStringList({ "_pd", "_ct1" }) << QString() << false;
    QTest::newRow("spectral block refused") << all << QStringLiteral("1_cd") << false;
    // A refusal is not the same as an absence. The photo may well exist, so the case waits for a
    // later refresh instead of being stored without it.
    QTest::newRow("context photo refused: left on the cloud") << all << QStringLiteral("1_ct2") << false;
}

void tst_CloudRefresh::applyNewCase()
{
    QFETCH(QStringList, objects);
    QFETCH(QString, failing);
    QFETCH(bool, fetched);
    loginAs(LabLogin);
    QVERIFY(seedCloud({ 1, 1, 0, PracticeUser, PracticeId, LabId, 0 }));
    putObjects(1, objects);
    rig.server()->setFailingObject(failing);
    SQL_tools* tools = sql.data();
    onPool([=] {
        // Target state 0 is the order to fetch a new case.
        CloudExchange(tools).applyCloudFiche(1, 0);
        return 0;
    });
    QCOMPARE(localCount("idCloudFiche = 1"), fetched ? 1 : 0);
    // The mark on the cloud must follow the copy: set for a case that was not stored, it would
    // keep the laboratory from being offered the case as new.
    QCOMPARE(cloudRead("SELECT send FROM fiche WHERE idFicheCloud = 1").toUInt(), fetched ? 1u : 0u);
    if (!fetched)
        return;
    QCOMPARE(localRead("SELECT carte_dent FROM fiche WHERE idCloudFiche = 1").toByteArray(),
        rig.server()->object(BuildLabel, "1_cd"));
    QCOMPARE(localRead("SELECT send FROM fiche WHERE idCloudFiche = 1").toUInt(), 1u);
    QCOMPARE(localRead("SELECT avancement FROM fiche WHERE idCloudFiche = 1").toUInt(), 1u);
    QCOMPARE(localRead("SELECT idCloudSociete2 FROM fiche WHERE idCloudFiche = 1").toUInt(), LabId);
    // The expected value is read from the store, or is empty in the row where the photo was never
    // put there.
    const QByteArray ct2 = localRead("SELECT contexte2 FROM fiche WHERE idCloudFiche = 1").toByteArray();
    QCOMPARE(
        ct2, objects.contains("_ct2") && failing.isEmpty() ? rig.server()->object(BuildLabel, "1_ct2") : QByteArray());
}

void tst_CloudRefresh::applyNewCaseMarkRefusedKeepsOneCopy_data()
{
    QTest::addColumn<uint>("firstLocalId");
    // The first copy stored gets the given id through the table's AUTO_INCREMENT.
    QTest::newRow("local ids from 1") << 1u;
    // The laboratory's own copy gets the id the case has at the practice.
    QTest::newRow("local ids from 101") << 101u;
}

void tst_CloudRefresh::applyNewCaseMarkRefusedKeepsOneCopy()
{
    QFETCH(uint, firstLocalId);
    loginAs(LabLogin);
    // The laboratory's users; the sender's local user id (4 on the cloud row)
    // is one of them here.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO utilisateur (idUtilisateur, nom, idCloud) VALUES "
                                                   "(4, 'Alpha', %1), (5, 'Sans cloud', 0)")
                                        .arg(LabUser)));
    // With 101 the laboratory's copy has the same local id as the practice's case on the cloud
    // row, so a search that mixed up the two numberings would be found out here.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("ALTER TABLE fiche AUTO_INCREMENT = %1").arg(firstLocalId)));
    QVERIFY(seedCloud({ 1, 1, 0, PracticeUser, PracticeId, LabId, 0 })); // the practice's case 101
    putObjects(1, CloudObjectName::sentSuffixes());
    // The copy is stored locally first and marked on the cloud afterwards; refusing the update
    // breaks the operation exactly between the two.
    QVERIFY(TestDbServer::execCloud("CREATE TRIGGER refuse_mark BEFORE UPDATE ON fiche FOR EACH ROW "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    SQL_tools* tools = sql.data();
    // The second round meets a case that the cloud still offers as new although its copy is
    // already here.
    for (int i = 0; i < 2; ++i)
        onPool([=] {
            CloudExchange(tools).applyCloudFiche(1, 0);
            return 0;
        });
    QVERIFY(TestDbServer::execCloud("DROP TRIGGER refuse_mark"));
    QCOMPARE(localCount("idCloudFiche = 1"), 1);
    // Shows that it is still the first copy: had it been deleted and stored anew, the row would
    // carry the next id, 2 or 102, and this count would be 0.
    QCOMPARE(localCount(QStringLiteral("idFiche = %1").arg(firstLocalId)), 1);
    QCOMPARE(cloudRead("SELECT send FROM fiche WHERE idFicheCloud = 1").toUInt(), 0u);
    // Once the mark gets through, still one copy.
    onPool([=] {
        CloudExchange(tools).applyCloudFiche(1, 0);
        return 0;
    });
    QCOMPARE(localCount("idCloudFiche = 1"), 1);
    QCOMPARE(cloudRead("SELECT send FROM fiche WHERE idFicheCloud = 1").toUInt(), 1u);
}

// Pictures that came cut off store nothing and leave the case to the next
// refresh, which then fetches it whole.
void tst_CloudRefresh::applyNewCaseCutPicture()
{
    loginAs(LabLogin);
    QVERIFY(seedCloud({ 1, 1, 0, PracticeUser, PracticeId, LabId, 0 }));
    putObjects(1, CloudObjectName::sentSuffixes());
    SQL_tools* tools = sql.data();
    const auto apply = [=] {
        onPool([=] {
            CloudExchange(tools).applyCloudFiche(1, 0);
            return 0;
        });
    };
    // Called without an object name, this sets the framing for the store's answers in general, not
    // for one picture.
    rig.server()->setFraming(ObjectStoreServer::Framing::ChunkedEndedEarly);
    apply();
    rig.server()->setFraming(ObjectStoreServer::Framing::Length);
    // Counts the whole table, so not even a row with missing pictures may have been left behind.
    QCOMPARE(localCount("1"), 0);
    // Still unmarked, the case is offered as new again, which is what makes the repeat below
    // possible.
    QCOMPARE(cloudRead("SELECT send FROM fiche WHERE idFicheCloud = 1").toUInt(), 0u);

    apply();
    QCOMPARE(localCount("idCloudFiche = 1"), 1);
    QCOMPARE(localRead("SELECT photo_dent FROM fiche WHERE idCloudFiche = 1").toByteArray(),
        rig.server()->object(BuildLabel, "1_pd"));
    QCOMPARE(localRead("SELECT contexte4 FROM fiche WHERE idCloudFiche = 1").toByteArray(),
        rig.server()->object(BuildLabel, "1_ct4"));
    QCOMPARE(cloudRead("SELECT send FROM fiche WHERE idFicheCloud = 1").toUInt(), 1u);
}

void tst_CloudRefresh::cutPictureFetchedByNextRefresh_data()
{
    QTest::addColumn<bool>("received"); // the laboratory's new case, else the practice's lost copy
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("framing");
    // Two ways for half a picture to arrive; both have to be recognised as incomplete, since a
    // shortened picture stored as whole would never be fetched again.
    const int cut = int(ObjectStoreServer::Framing::ChunkedCutShort);
    const int endedEarly = int(ObjectStoreServer::Framing::ChunkedEndedEarly);
    QTest::newRow("received, first context photo cut off") << true << "_ct1"
                                                           << "contexte1" << cut;
    QTest::newRow("received, first context photo ended after half") << true << "_ct1"
                                                                    << "contexte1" << endedEarly;
    QTest::newRow("received, last context photo cut off") << true << "_ct4"
                                                          << "contexte4" << cut;
    QTest::newRow("restored, first context photo cut off") << false << "_ct1"
                                                           << "contexte1" << cut;
    QTest::newRow("restored, prosthesis photo cut off") << false << "_pp"
                                                        << "photo_prothese" << cut;
}

// A picture that came cut off keeps the case for the next refresh, which
// then stores it whole; a picture the store does not hold stays empty.
void tst_CloudRefresh::cutPictureFetchedByNextRefresh()
{
    QFETCH(bool, received);
    QFETCH(QString, suffix);
    QFETCH(QString, column);
    QFETCH(int, framing);
    if (received) {
        loginAs(LabLogin);
        QVERIFY(seedCloud({ 1, 1, 0, PracticeUser, PracticeId, LabId, 0 }));
    } else {
        // Shipped by the laboratory; the practice's copy is gone.
        QVERIFY(seedCloud({ 1, 2, 1, PracticeUser, PracticeId, LabId, LabUser }));
    }
    // Context photo 3 is left out of the store in every row, to show within the same pass that an
    // absent picture does not hold the case back while a cut one does.
    QStringList stored = CloudObjectName::allSuffixes();
    stored.removeAll(CloudObjectName::contextSuffix(3));
    putObjects(1, stored);
    const QString name = CloudObjectName::make(1, suffix);
    // A whole refresh pass rather than a single apply call, since it is the next pass that must
    // choose the case again by itself.
    const auto refresh = [&] {
        CloudRefresh pass(sql.data(), received ? LabId : PracticeId, received ? LabUser : PracticeUser, 7);
        QCOMPARE(pass.refreshFromCloud({}), 0u);
    };
    // The framing applies to one named picture; the others arrive whole, and still nothing may be
    // stored.
    rig.server()->setFraming(name, ObjectStoreServer::Framing(framing));
    refresh();
    rig.server()->setFraming(name, ObjectStoreServer::Framing::Length);
    QCOMPARE(localCount("idCloudFiche = 1"), 0);
    // For the new case the mark must not have been set. The restored case was marked long ago, and
    // it is its missing copy that brings it back.
    QCOMPARE(cloudRead("SELECT send FROM fiche WHERE idFicheCloud = 1").toUInt(), received ? 0u : 1u);

    refresh();
    QCOMPARE(localCount("idCloudFiche = 1"), 1);
    QCOMPARE(localRead(QStringLiteral("SELECT %1 FROM fiche WHERE idCloudFiche = 1").arg(column)).toByteArray(),
        rig.server()->object(BuildLabel, name));
    // Keeps the comparison above honest: two empty values would be equal as well.
    QVERIFY(!rig.server()->object(BuildLabel, name).isEmpty());
    QCOMPARE(localRead("SELECT contexte3 FROM fiche WHERE idCloudFiche = 1").toByteArray(), QByteArray());
    QCOMPARE(cloudRead("SELECT send FROM fiche WHERE idFicheCloud = 1").toUInt(), 1u);
}

void tst_CloudRefresh::applyGuard_data()
{
    QTest::addColumn<uint>("target");
    QTest::addColumn<uint>("localState");
    QTest::addColumn<uint>("expectedState");
    QTest::addColumn<bool>("cloudRowKept");
    // A copy moves by one step only: to shipped from sent, and to finished from shipped. In the
    // other rows the copy keeps its state and the cloud row stays.
    QTest::newRow("ship a sent copy") << 2u << 1u << 2u << true;
    QTest::newRow("ship a copy in preparation") << 2u << 0u << 0u << true;
    QTest::newRow("ship a shipped copy") << 2u << 2u << 2u << true;
    QTest::newRow("finish a shipped copy") << 3u << 2u << 3u << false;
    // The refused finish must leave the cloud row in place, because deleting it would lose a case
    // whose copy has not got that far.
    QTest::newRow("finish a sent copy") << 3u << 1u << 1u << true;
    QTest::newRow("target 1") << 1u << 0u << 0u << true;
}

void tst_CloudRefresh::applyGuard()
{
    QFETCH(uint, target);
    QFETCH(uint, localState);
    QFETCH(uint, expectedState);
    QFETCH(bool, cloudRowKept);
    // The cloud row is given the target state itself, so the local state alone decides whether the
    // step is taken.
    QVERIFY(seedCloud({ 1, target, 1, PracticeUser, PracticeId, LabId, LabUser }));
    QVERIFY(TestDbServer::execCloud("UPDATE fiche SET dateDeliver = '2021-03-04 00:00:00'"));
    QVERIFY(TestDbServer::execCloud("INSERT INTO commandes VALUES (NULL, 'a', 'b', NOW(), NULL, 2, 1)"));
    QVERIFY(seedLocal(101, 1, localState));
    SQL_tools* tools = sql.data();
    onPool([=] {
        CloudExchange(tools).applyCloudFiche(1, target);
        return 0;
    });
    QCOMPARE(localRead("SELECT avancement FROM fiche WHERE idFiche = 101").toUInt(), expectedState);
    QCOMPARE(cloudRead("SELECT COUNT(*) FROM fiche").toInt(), cloudRowKept ? 1 : 0);
    // Just the first row takes the shipping over, and with it the receiving user and the delivery
    // date; elsewhere these stay as seeded, 0 and empty.
    const bool shipped = target == 2 && localState == 1;
    QCOMPARE(localRead("SELECT idCloudUser2 FROM fiche WHERE idFiche = 101").toUInt(), shipped ? LabUser : 0u);
    QCOMPARE(localRead("SELECT dateDeliver FROM fiche WHERE idFiche = 101").toDateTime().date(),
        shipped ? QDate(2021, 3, 4) : QDate());
    QCOMPARE(cloudRead("SELECT etat FROM commandes").toInt(), cloudRowKept ? 2 : 0);
}

// Fixes the order of a finish: first the cloud row, then its pictures, and the local state follows
// only if the row could be deleted.
void tst_CloudRefresh::finishedCaseDeletesNineObjects()
{
    QVERIFY(seedCloud({ 1, 3, 1, PracticeUser, PracticeId, LabId, LabUser }));
    QVERIFY(seedLocal(101, 1, 2));
    putObjects(1, CloudObjectName::allSuffixes());
    SQL_tools* tools = sql.data();
    // A refused row delete keeps the pictures with the row.
    QVERIFY(TestDbServer::execCloud("CREATE TRIGGER refuse_delete BEFORE DELETE ON fiche FOR EACH ROW "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    // Empties the log so that it holds just the requests of the call that follows.
    rig.clearRequests();
    onPool([=] {
        CloudExchange(tools).applyCloudFiche(1, 3);
        return 0;
    });
    // Not one deletion may have been sent: a row that stays on the cloud still needs its pictures.
    QCOMPARE(rig.objectRequests("DELETE"), QStringList());
    // The copy stays at shipped, so the same finish can be tried again, as is done next.
    QCOMPARE(localRead("SELECT avancement FROM fiche WHERE idFiche = 101").toUInt(), 2u);
    QVERIFY(TestDbServer::execCloud("DROP TRIGGER refuse_delete"));
    onPool([=] {
        CloudExchange(tools).applyCloudFiche(1, 3);
        return 0;
    });
    QStringList expected;
    // One request per suffix, in the order of the list, and none repeated; comparing the complete
    // list checks all three.
    for (const QString& s : CloudObjectName::allSuffixes())
        expected << QStringLiteral("DELETE ") + CloudObjectName::make(1, s);
    QCOMPARE(rig.objectRequests("DELETE"), expected);
    QCOMPARE(rig.objectsOf(1, CloudObjectName::allSuffixes()), QStringList());
    QCOMPARE(localRead("SELECT avancement FROM fiche WHERE idFiche = 101").toUInt(), 3u);
}

void tst_CloudRefresh::saveCloudFicheOnLocal_data()
{
    QTest::addColumn<uint>("cloudState");
    QTest::addColumn<uint>("user2");
    QTest::addColumn<bool>("prosthesis");
    QTest::addColumn<bool>("senderHere"); // the local user 7 is the case's sender
    // A returned case comes back as a draft without any link to the cloud, whereas the other rows
    // restore a copy that stays linked.
    QTest::newRow("returned case") << 0u << 0u << false << false;
    QTest::newRow("sent, no receiver") << 1u << 0u << false << false;
    QTest::newRow("receiver 1") << 1u << 1u << false << false;
    QTest::newRow("shipped, receiver 21") << 2u << LabUser << true << false;
    QTest::newRow("sent from the sender's other computer") << 1u << 0u << false << true;
    QTest::newRow("shipped, sent from the sender's other computer") << 2u << LabUser << true << true;
}

void tst_CloudRefresh::saveCloudFicheOnLocal()
{
    QFETCH(uint, cloudState);
    QFETCH(uint, user2);
    QFETCH(bool, prosthesis);
    QFETCH(bool, senderHere);
    // Local user 7 gets the sender's cloud user, 11, so that the case is recognised as one this
    // user sent from another computer.
    if (senderHere)
        QVERIFY(TestDbServer::execLocal(QStringLiteral(
            "INSERT INTO utilisateur (idUtilisateur, nom, idCloud) VALUES (7, 'Ici', %1)").arg(PracticeUser)));
    QVERIFY(seedCloud({ 1, cloudState, 1, PracticeUser, PracticeId, LabId, user2, 1.2, QStringLiteral("motif") }));
    putObjects(1, CloudObjectName::allSuffixes());
    // Kept before the call, because a returned case loses its pictures in the store.
    const QByteArray bayer = rig.server()->object(BuildLabel, "1_pd");
    const QByteArray prosthesisPhoto = rig.server()->object(BuildLabel, "1_pp");
    SQL_tools* tools = sql.data();
    QVERIFY(onPool([=] { return CloudExchange(tools).saveCloudFicheOnLocal(1, 7); }));
    QCOMPARE(localCount("1"), 1);
    const bool returned = cloudState == 0;
    QCOMPARE(localRead("SELECT idCloudFiche FROM fiche").toUInt(), returned ? 0u : 1u);
    // The cloud row names local user 4, a number from the sending computer. It is replaced by 7
    // when the case is a draft again or when user 7 is the sender; otherwise 4 is kept.
    QCOMPARE(localRead("SELECT idUser FROM fiche").toUInt(), returned || senderHere ? 7u : 4u);
    QCOMPARE(localRead("SELECT send FROM fiche").toUInt(), returned ? 0u : 1u);
    QCOMPARE(localRead("SELECT avancement FROM fiche").toUInt(), cloudState);
    QCOMPARE(
        localRead("SELECT note_realisation FROM fiche").toString(), returned ? QString() : QStringLiteral("motif"));
    QCOMPARE(localRead("SELECT idCloudSociete2 FROM fiche").toUInt(), returned ? 0u : LabId);
    QVERIFY(localRead("SELECT dateDeliver IS NULL FROM fiche").toBool());
    // The store holds the prosthesis photo in every row, but it is taken only for a shipped case.
    QCOMPARE(localRead("SELECT photo_prothese FROM fiche").toByteArray(), prosthesis ? prosthesisPhoto : QByteArray());
    QCOMPARE(localRead("SELECT photo_dent FROM fiche").toByteArray(), bayer);
    // Taking back a returned case ends its life on the cloud: the row and the pictures are removed
    // once it is stored here.
    QCOMPARE(cloudRead("SELECT COUNT(*) FROM fiche").toInt(), returned ? 0 : 1);
    QCOMPARE(rig.objectsOf(1, { "_pd" }).size(), returned ? 0 : 1);
}

void tst_CloudRefresh::saveCloudFicheOnLocalCloudDown()
{
    QVERIFY(seedCloud({ 1, 1, 1 }));
    putObjects(1, CloudObjectName::sentSuffixes());
    loginAs(QStringLiteral("nobody-here"));
    SQL_tools* tools = sql.data();
    // A refused account must give false and leave no half-filled row behind.
    QVERIFY(!onPool([=] { return CloudExchange(tools).saveCloudFicheOnLocal(1, 7); }));
    QCOMPARE(localCount("1"), 0);
}

void tst_CloudRefresh::detach_data()
{
    QTest::addColumn<uint>("localUser2");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("receiver's copy") << LabUser << true;
    QTest::newRow("sender's copy") << 0u << false;
}

// The same call ends in two ways: the receiver's copy is deleted, since the case belongs to
// someone else, while the sender's own case goes back to a draft.
void tst_CloudRefresh::detach()
{
    QFETCH(uint, localUser2);
    QFETCH(bool, deleted);
    QVERIFY(seedLocal(101, 1, 2, 1, PracticeUser, LabId, localUser2));
    // The user handed over fits the copy's side: 21 for the row that names a receiver, 11 for the
    // sender's row.
    const uint user = localUser2 ? LabUser : PracticeUser;
    SQL_tools* tools = sql.data();
    QVERIFY(onPool([=] { return CloudExchange(tools).detachCloudFiche(1, user); }));
    QCOMPARE(localCount("1"), deleted ? 0 : 1);
    if (deleted)
        return;
    // Everything about the receiver is emptied, so the draft can go to another laboratory; the
    // note stays as the last thing known about the case.
    QCOMPARE(localCount("idFiche = 101 AND avancement = 0 AND idCloudFiche = 0 AND send = 0 AND idCloudSociete2 = 0 "
                        "AND idCloudUser2 = 0 AND nom_societe2 = '' AND note_realisation = 'avant'"),
        1);
}

void tst_CloudRefresh::lookupWithoutUser()
{
    // This copy has 0 for both its users. A lookup for user 0 would match those columns if 0 were
    // taken as an id like any other.
    QVERIFY(seedLocal(101, 1, 1, 1, 0, LabId, 0));
    CloudExchange exchange(sql.data());
    QVERIFY(exchange.getFicheByIdCloud(1, 0).isEmpty());
    // The company may be right, but neither user column holds 11, so the case is not this user's.
    const SqlRows rows = exchange.getFicheByIdCloud(1, PracticeUser);
    QVERIFY(rows.isEmpty());
    QVERIFY(seedLocal(102, 2, 1));
    const SqlRows mine = exchange.getFicheByIdCloud(2, PracticeUser);
    QCOMPARE(mine.size(), 1);
    // Callers read these rows by position, so the number and order of the columns count: the local
    // id comes first and the note eighth.
    QCOMPARE(mine.first().count(), 8);
    QCOMPARE(mine.first().value(0).toUInt(), 102u);
    QCOMPARE(mine.first().value(7).toString(), QStringLiteral("avant"));
}

void tst_CloudRefresh::unassignedReceived()
{
    // The first case meets all the conditions and each of the following breaks one: a user, no
    // fetch mark, a later state, no cloud id, another company.
    QVERIFY(seedLocal(101, 1, 1, 1, 50, LabId, 0, OtherPracticeId)); // listed
    QVERIFY(seedLocal(102, 2, 1, 1, 50, LabId, LabUser, OtherPracticeId)); // taken
    QVERIFY(seedLocal(103, 3, 1, 0, 50, LabId, 0, OtherPracticeId)); // not fetched
    QVERIFY(seedLocal(104, 4, 2, 1, 50, LabId, 0, OtherPracticeId)); // shipped
    QVERIFY(seedLocal(105, 0, 1, 1, 50, LabId, 0, OtherPracticeId)); // no cloud id
    QVERIFY(seedLocal(106, 6, 1, 1, 50, 9, 0, OtherPracticeId)); // another company
    // These pairs run the other way round from the refresh's lists: local id first, then cloud id.
    QCOMPARE(CloudExchange(sql.data()).getUnassignedReceivedFiches(LabId), Pairs({ { 101u, 1u } }));
}

void tst_CloudRefresh::refreshStopsAtCaseInTransfer()
{
    QVERIFY(seedCloud({ 1, 0, 1, PracticeUser, PracticeId, LabId, 0, 1.2, QStringLiteral("non") }));
    QVERIFY(seedCloud({ 2, 0, 1, PracticeUser, PracticeId, LabId, 0, 1.2, QStringLiteral("non") }));
    QVERIFY(seedLocal(101, 1, 1));
    QVERIFY(seedLocal(102, 2, 1));
    CloudRefresh refresh(sql.data(), PracticeId, PracticeUser, 7);
    int dialogs = 0;
    refresh.setRejectionDialog([&](const CloudRefresh::Rejection&) { ++dialogs; });
    // The argument lists local ids whose transfer is still running. Case 102 is not among them,
    // and yet nothing happens to it either: the pass stops at 101 instead of skipping it.
    QCOMPARE(refresh.refreshFromCloud({ 101 }), 0u);
    QCOMPARE(dialogs, 0);
    QCOMPARE(localCount("avancement = 1 AND idCloudFiche > 0"), 2);
    QCOMPARE(cloudRead("SELECT COUNT(*) FROM fiche").toInt(), 2);
}

void tst_CloudRefresh::refreshRejectionPath()
{
    QVERIFY(seedCloud({ 1, 0, 1, PracticeUser, PracticeId, LabId, 0, 1.2, QStringLiteral("teinte fausse") }));
    putObjects(1, CloudObjectName::sentSuffixes());
    QVERIFY(seedLocal(101, 1, 1));
    CloudRefresh refresh(sql.data(), PracticeId, PracticeUser, 7);
    // Dialog and signals append to one list, so the check covers the order between them and not
    // just that each occurred.
    QList<CloudRefresh::Rejection> shown;
    QStringList events;
    refresh.setRejectionDialog([&](const CloudRefresh::Rejection& r) {
        shown << r;
        events << QStringLiteral("dialog");
    });
    connect(
        &refresh, &CloudRefresh::reloadFiche, this, [&](uint id) { events << QStringLiteral("reload %1").arg(id); });
    connect(
        &refresh, &CloudRefresh::disableFiche, this, [&](uint id) { events << QStringLiteral("disable %1").arg(id); });
    connect(&refresh, &CloudRefresh::loadingTextPrincipal, this, [&](const QString& t) { events << t; });
    connect(&refresh, &CloudRefresh::ficheCloseUpdate, this,
        [&](uint id) { events << QStringLiteral("close %1").arg(id); });
    QCOMPARE(refresh.refreshFromCloud({}), 0u);
    // The open case is reloaded before the dialog appears and is disabled only afterwards; the
    // closing signal comes last, once the local row has been dealt with.
    QCOMPARE(
        events, QStringList({ "reload 101", "dialog", "disable 101", "Mise à jour fiche local : 1 / 1", "close 101" }));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().noteRealisation, QStringLiteral("teinte fausse"));
    QCOMPARE(shown.first().nom, QStringLiteral("Durand"));
    QCOMPARE(localCount("idFiche = 101 AND avancement = 0 AND idCloudFiche = 0"), 1);
    // Having taken the refusal in, the practice clears the returned case from the cloud, with its
    // pictures.
    QCOMPARE(cloudRead("SELECT COUNT(*) FROM fiche").toInt(), 0);
    QCOMPARE(rig.objectsOf(1, CloudObjectName::sentSuffixes()), QStringList());
}

void tst_CloudRefresh::refreshNothingToDo()
{
    CloudRefresh refresh(sql.data(), PracticeId, PracticeUser, 7);
    int active = 0, boxes = 0, texts = 0;
    // Counts the emissions without looking at the argument. Exactly one is expected even when
    // there is nothing to do, and no progress text goes with it.
    connect(&refresh, &CloudRefresh::setUiActive, this, [&] { ++active; });
    connect(&refresh, &CloudRefresh::loadingTextPrincipal, this, [&] { ++texts; });
    refresh.setMessageBox([&](const QString&, const QString&) { ++boxes; });
    QCOMPARE(refresh.refreshFromCloud({}), 0u);
    QCOMPARE(active, 1);
    QCOMPARE(boxes, 0);
    QCOMPARE(texts, 0);
}

void tst_CloudRefresh::roadPracticeLabPractice()
{
    // The practice's user 4 sent case 1 (local 101); the laboratory's refresh
    // fetches it into the same database.
    QVERIFY(seedCloud({ 1, 1, 0, PracticeUser, PracticeId, LabId, 0 }));
    putObjects(1, CloudObjectName::allSuffixes());
    // The practice's own case carries send 0, which sets it apart from a received copy of the same
    // cloud case in this database.
    QVERIFY(seedLocal(101, 1, 1, 0));
    QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO utilisateur (idUtilisateur, nom, idCloud) VALUES (4, "
                                                   "'Cabinet', %1); UPDATE fiche SET idUser = 4 WHERE idFiche = 101")
                                        .arg(PracticeUser)));
    loginAs(LabLogin);
    QStringList boxes;
    {
        CloudRefresh lab(sql.data(), LabId, LabUser, 8);
        // Must add a second row for cloud case 1 rather than take the practice's row for a copy
        // already fetched.
        QCOMPARE(lab.refreshFromCloud({}), 0u);
    }
    QCOMPARE(localCount("idCloudFiche = 1"), 2);
    // The copy was inserted last, so it has the highest local id.
    const uint labCopy = localRead("SELECT MAX(idFiche) FROM fiche").toUInt();
    // The laboratory's user accepts and ships it.
    QVERIFY(TestDbServer::execLocal(
        QStringLiteral("UPDATE fiche SET idCloudUser2 = %1 WHERE idFiche = %2").arg(LabUser).arg(labCopy)));
    // Needs no condition, as this is the only case on the cloud.
    QVERIFY(TestDbServer::execCloud(QStringLiteral("UPDATE fiche SET idCloudUser2 = %1, avancement = 2, "
                                                   "dateDeliver = '2021-03-04 00:00:00'")
                                        .arg(LabUser)));
    // A laboratory keeps no copy of a case it has shipped, so the practice's row is alone again
    // for the next pass.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM fiche WHERE idFiche = %1").arg(labCopy)));
    // The practice's refresh takes the shipped state.
    loginAs(PracticeLogin);
    {
        CloudRefresh practice(sql.data(), PracticeId, PracticeUser, 7);
        practice.setMessageBox([&](const QString& t, const QString&) { boxes << t; });
        QCOMPARE(practice.refreshFromCloud({}), 0u);
    }
    QCOMPARE(localCount("idFiche = 101 AND avancement = 2"), 1);
    // The receiving user reaches the practice's case together with the shipped state.
    QCOMPARE(localRead("SELECT idCloudUser2 FROM fiche WHERE idFiche = 101").toUInt(), LabUser);
    QVERIFY(boxes.isEmpty());
}

// A practice's user and a laboratory's user keeping their cases in one
// database: the acceptance marks the received copy alone, and the refresh of
// one never touches the other's row.
void tst_CloudRefresh::twoLocalUsersOneDatabase()
{
    QVERIFY(seedCloud({ 1, 1, 1, PracticeUser, PracticeId, LabId, 0 }));
    QVERIFY(TestDbServer::execCloud("INSERT INTO commandes VALUES (NULL, 'a', 'b', NOW(), NULL, 1, 1)"));
    QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO utilisateur (idUtilisateur, nom, idCloud) VALUES (4, "
                                                   "'Cabinet', %1), (5, 'Labo', %2)")
                                        .arg(PracticeUser)
                                        .arg(LabUser)));
    // The practice's own case, and the laboratory's received copy of it.
    QVERIFY(seedLocal(101, 1, 1, 0));
    // Same cloud id, companies and state as the row before; the send mark and the local id are all
    // that differ.
    QVERIFY(seedLocal(102, 1, 1, 1));
    // Both rows get the same local user as well, so idUser cannot be what keeps them apart.
    QVERIFY(TestDbServer::execLocal("UPDATE fiche SET idUser = 4"));
    loginAs(LabLogin);
    SQL_tools* tools = sql.data();
    // The values are the local id, the cloud id and the accepting user. The local id has to count,
    // because the cloud id fits both rows.
    QVERIFY(onPool([=] { return CloudExchange(tools).setFicheReceivingUser({ 102, 1, LabUser }); }));
    QCOMPARE(localRead("SELECT idCloudUser2 FROM fiche WHERE idFiche = 102").toUInt(), LabUser);
    QCOMPARE(localRead("SELECT idCloudUser2 FROM fiche WHERE idFiche = 101").toUInt(), 0u);

    // Shipped, then finished, from elsewhere: the laboratory's copy leaves, the practice's row stays.
    QVERIFY(TestDbServer::execCloud("DELETE FROM fiche"));
    // Order state 3 would let the practice's copy go too, but only in a pass of the practice; this
    // one runs for the laboratory.
    QVERIFY(TestDbServer::execCloud("UPDATE commandes SET etat = 3"));
    QList<uint> archived;
    connect(sql.data(), &SQL_tools::archiveFiche, this, [&](uint id, bool* written) {
        archived << id;
        *written = true;
    });
    {
        CloudRefresh lab(sql.data(), LabId, LabUser, 5);
        lab.refreshFromCloud({});
    }
    QCOMPARE(localCount("idFiche = 102"), 0);
    // The practice's row has not moved at all: still sent, still linked, and with no receiving
    // user.
    QCOMPARE(localCount("idFiche = 101 AND avancement = 1 AND idCloudFiche = 1 AND idCloudUser2 = 0"), 1);
    QCOMPARE(archived, QList<uint>());
}

// The scan below finds a wait of the window's thread that runs no events.
void tst_CloudRefresh::windowWaitsFound_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("found");
    // Gives 1 and not 2, since starting the task is not a wait; here no list for the starts is
    // passed.
    QTest::newRow("a future waited for") << "auto f = kvPoolRun(\"x\", task);\nf.waitForFinished();" << 1;
    QTest::newRow("a blocking run") << "const bool ok = kvRunBlocking([] { return true; });" << 1;
    QTest::newRow("a polled run") << "kvRunPolled(this, [] { work(); });" << 1;
    QTest::newRow("a sleep") << "QThread::msleep(10);" << 1;
    // Waiting through kvWaitAnswering is the permitted form, so its name is not in the pattern.
    QTest::newRow("a wait that answers") << "kvWaitAnswering(nullptr, future, 100, 10, nullptr, &givenUp);" << 0;
    QTest::newRow("in a comment") << "// future.waitForFinished() would hold the window" << 0;
}

void tst_CloudRefresh::windowWaitsFound()
{
    QFETCH(QString, code);
    QFETCH(int, found);
    QCOMPARE(blockingWaits(code).size(), found);
}

// The refresh runs on the window's thread: every wait of it for work on the
// pool (its local statements as its cloud steps) serves the window's events,
// and its pool tasks start in one place, the wait for local work.
void tst_CloudRefresh::refreshWaitsAnswering()
{
    // The folder of the sources comes from the environment, since the test runs on the built
    // program.
    const QString root = qEnvironmentVariable("KV_SOURCE_DIR");
    QFile file(root + QStringLiteral("/cloud/cloudrefresh_run.cpp"));
    // An unset variable or an unreadable file is a failure; otherwise an empty text would contain
    // no waits and the test would pass without having looked at anything.
    QVERIFY2(!root.isEmpty() && file.open(QIODevice::ReadOnly), qPrintable(root));
    QVector<int> starts;
    const auto waits = blockingWaits(QString::fromUtf8(file.readAll()), &starts);
    // Prints each wait with its line before the check fails, as the check itself would only say
    // that the list is not empty.
    for (const auto& wait : waits)
        qWarning().noquote() << "cloud/cloudrefresh_run.cpp:" << wait.first << wait.second;
    QVERIFY(waits.isEmpty());
    // Exactly one start: none would mean that the pattern no longer fits the code, and a second
    // would be a task begun outside the common wait.
    QCOMPARE(starts.size(), 1);
}

// The class with Q_OBJECT is defined in this source file, so the code moc makes for it has to be
// included here, after the class.
QTEST_MAIN(tst_CloudRefresh)
#include "tst_cloudrefresh.moc"
