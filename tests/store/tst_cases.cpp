/*
 * Runs SQL_tools against a live test database and checks both what its calls return and what they
 * leave in the fiche table. Most tests insert rows directly through insertCase, call one SQL_tools
 * method and read the row back through column or getFicheById, so the code under test is not the
 * sole witness of its own result. One SQL_tools object serves the whole run, while the local
 * tables are reset before each test and data row. Several tests repeat a call on a worker thread,
 * because connections belong to a thread and the list and archive calls behave differently there.
 * ArchiveReceiver plays the part of the archive writer and records whether the row was still
 * present when it was asked.
 */
#include "store/ficherecord.h"
#include "store/sql_tools.h"
#include "tests/support/onworker.h"
#include "tests/support/testdbserver.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

// Case rows, lists, counts and field operations against a real MariaDB.
class TestCases : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, init before each test function and each data row, and
    // cleanupTestCase at the end. The other slots run in the order they are declared here.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void newCaptureReadsBackWhole();
    void newCaptureEdgeCases();
    void failedInsertReturnsZero();
    void missingCaseReadsNull();
    // A slot ending in _data is not a test: Qt Test finds it by name and calls it first to fill
    // the table that the slot without the suffix reads with QFETCH. Renaming one without the other
    // breaks the pair.
    void avancement4_data();
    void avancement4();
    void avancement4FromAWorker();

    void listPages_data();
    void listPages();
    void listFilter_data();
    void listFilter();
    void listOwnership_data();
    void listOwnership();
    void listOrderAndColumns();
    void listOffTheGuiThreadReadsNothing();
    void cloudUserFiches();
    void countsPerState_data();
    void countsPerState();
    void purgeOfFinishedCases();
    void smallReads();

    void setters_data();
    void setters();
    void settersOnAMissingCase();
    void setterEdgeCases();
    void receiverKinds();
    void setterFromAWorker();
    void deletes();
    void archiveBeforeDelete_data();
    void archiveBeforeDelete();
    void archiveBeforeDeleteFromAWorker_data();
    void archiveBeforeDeleteFromAWorker();
    void archiveFromAWorkerTheGuiThreadWaitsFor();
    void archiveNotRequested_data();
    void archiveNotRequested();
    void collaborateurFromCloud();

private:
    // Inserts a case with the given columns (others default) and returns its id.
    uint insertCase(const QVariantMap& columns);
    // Reads one column, or any SQL expression, of a case. An invalid QVariant means that no row
    // was found or the query failed, which is what exists relies on.
    QVariant column(uint idFiche, const QString& name);
    bool exists(uint idFiche) { return column(idFiche, QStringLiteral("idFiche")).isValid(); }
    // Collects the first column of the remaining rows. The copied QSqlQuery shares its result and
    // position with the caller's, so the caller's query is at its end afterwards; tests that also
    // want to read rows run the list a second time.
    QList<uint> listIds(QSqlQuery query);

    // Shared by all tests and used from workers too. Settings such as the version, login and
    // credential stay on it from one test to the next, since init resets the tables and not this
    // object.
    std::unique_ptr<SQL_tools> sql;
};

// Receives archiveFiche on the GUI thread and notes whether the row was still there.
class ArchiveReceiver : public QObject
{
    Q_OBJECT
public:
    explicit ArchiveReceiver(SQL_tools* tools)
        : m_tools(tools)
    {
    }
    // The three lists grow together, one entry per request, so equal indexes describe the same
    // call. Comparing a whole list with a one-element list also proves that the archive was
    // requested exactly once.
    QList<uint> requested;
    QList<bool> rowPresent;
    QList<bool> onGuiThread;
    // What it answers: whether the archive is whole on disk.
    bool writes = true;

public slots:
    // Answers through the pointer, so the sender's bool must still be alive when the slot runs.
    // The row is looked up last, after the pause, to catch a delete that did not wait for the
    // answer.
    void archive(uint idFiche, bool* written)
    {
        *written = writes;
        requested << idFiche;
        onGuiThread << (QThread::currentThread() == qApp->thread());
        // Take a moment, as writing a PDF does: a delete racing us would win here.
        QThread::msleep(50);
        // Uses the local connection of the GUI thread, which is valid because the slot runs there;
        // onGuiThread lets the tests confirm it.
        QSqlQuery query(m_tools->localDatabase());
        query.prepare(QStringLiteral("SELECT 1 FROM fiche WHERE idFiche = :id"));
        query.bindValue(QStringLiteral(":id"), idFiche);
        rowPresent << (query.exec() && query.next());
    }

private:
    SQL_tools* m_tools;
};

// The server has to be up before SQL_tools is constructed, because the local connection is
// expected to be open straight after construction. If a check fails here, Qt Test runs none of the
// tests.
void TestCases::initTestCase()
{
    QVERIFY(TestDbServer::start());
    sql = std::make_unique<SQL_tools>();
    QVERIFY(sql->isLocalOpen());
}

// Gives each data row a fresh local database. Exact totals depend on it, such as the 7 rows in
// listFilter or the single listed case in listOwnership.
void TestCases::init()
{
    QVERIFY(TestDbServer::resetLocal());
}

void TestCases::cleanupTestCase()
{
    sql.reset();
}

// Builds the INSERT from the map keys, with one placeholder per column named after it: { idUser,
// nom } becomes "INSERT INTO fiche (idUser,nom) VALUES (:idUser,:nom)". The values are bound and
// so need no quoting, but the keys go into the statement as they are and must be plain column
// names. Columns left out take the defaults of the table.
uint TestCases::insertCase(const QVariantMap& columns)
{
    QStringList names;
    QStringList holders;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        names << it.key();
        holders << QLatin1Char(':') + it.key();
    }
    QSqlQuery query(sql->localDatabase());
    // MariaDB accepts empty column and value lists and then fills the whole row with defaults, so
    // an empty map still gives a valid statement.
    const QString statement = names.isEmpty()
        ? QStringLiteral("INSERT INTO fiche () VALUES ()")
        : QStringLiteral("INSERT INTO fiche (%1) VALUES (%2)").arg(names.join(','), holders.join(','));
    if (!query.prepare(statement)) {
        qWarning() << query.lastError().text();
        // Zero marks a failure, as automatic ids start at 1. The cause goes to the test log, since
        // a helper that returns a value cannot use QVERIFY.
        return 0;
    }
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        query.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!query.exec()) {
        qWarning() << query.lastError().text() << statement;
        return 0;
    }
    return query.lastInsertId().toUInt();
}

QVariant TestCases::column(uint idFiche, const QString& name)
{
    QSqlQuery query(sql->localDatabase());
    // Test-only: the column name comes from the test itself.
    query.prepare(QStringLiteral("SELECT %1 FROM fiche WHERE idFiche = :id").arg(name));
    query.bindValue(QStringLiteral(":id"), idFiche);
    // A failed query and a missing row give the same invalid QVariant. A row whose column is NULL
    // gives a null value instead.
    if (!query.exec() || !query.next())
        return {};
    return query.value(0);
}

QList<uint> TestCases::listIds(QSqlQuery query)
{
    QList<uint> ids;
    while (query.next())
        ids << query.value(0).toUInt();
    return ids;
}

// Fills a buffer with a xorshift sequence, which is the same on every run for a given seed. The
// bytes take all sorts of values, zeros and quote characters included, so a blob that was cut at a
// zero or converted as text would not compare equal. Different seeds keep the blobs of one case
// apart, so swapped columns show up as well.
static QByteArray patternBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The state must not be zero, because xorshift would then yield zeros for ever; the small
    // seeds used here keep it away from that.
    quint32 x = 2463534242u + seed;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Keeps the low 8 bits of the 32-bit state as the next byte.
        bytes[i] = char(x);
    }
    return bytes;
}

// Builds the ten integers that addFiche reads by position. Index 0 has to stay 0 for a new case,
// and a shorter vector is refused; newCaptureEdgeCases checks both. The values mostly differ from
// one another, so that two fields exchanged on the way to the table would be noticed.
static QVector<int> captureInts(int idUser = 3, int idCloudUser = 40)
{
    // existing id, avancement, exigence, idUser, idCloudSociete, id_dent, exigenceTrans,
    // idCloudSociete2, idCloudUser1, isIntensityLambdas
    return { 0, 0, 1, idUser, 9, 1121, -20, 12, idCloudUser, 1 };
}

// Stores a capture with large blobs, accents and an apostrophe, then compares the whole record
// read back with one built by hand.
void TestCases::newCaptureReadsBackWhole()
{
    // The version is no argument of addFiche: it comes from the SQL_tools object, so it must be
    // set before the insert to appear in the record.
    sql->setVersion(1.201f);
    const QByteArray photo = patternBytes(320000, 1);
    const QByteArray carte = patternBytes(1920000, 2);
    const QByteArray calibration = patternBytes(4321, 3);
    // A leap day two seconds before midnight, in UTC: a shift by a time zone or a rounding would
    // move it to another date.
    const QDateTime creation(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC);
    // The second of slack lets a change time that was cut to whole seconds still pass: a capture
    // at 10:00:00.700 may read back as 10:00:00.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    // The strings are positional too: the first three become nom_societe1, nom and nom_societe2.
    // The fifth one is given a value although no field of the expected record receives it.
    const uint id = sql->addFiche(captureInts(), { "Cabinet Ölm", "O'Brien « Zoé »", "Labo 12", "", "ignored", "" },
        { photo, carte }, creation, calibration);
    QVERIFY(id > 0);

    const FicheRecord f = sql->getFicheById(id);
    QVERIFY(!f.isNull());
    QVERIFY(f.date_modif >= before && f.date_modif <= QDateTime::currentDateTimeUtc());

    FicheRecord expected;
    expected.idFiche = id;
    expected.idUser = 3;
    expected.idCloudSociete = 9;
    expected.idCloudSociete2 = 12;
    expected.idCloudUser1 = 40;
    expected.nom_societe1 = QStringLiteral("Cabinet Ölm");
    expected.nom = QStringLiteral("O'Brien « Zoé »");
    expected.nom_societe2 = QStringLiteral("Labo 12");
    expected.date_creation = creation;
    // The change time is set during the call and cannot be known beforehand. It is copied from the
    // record because its range was checked just above, which leaves the full comparison to judge
    // the other fields.
    expected.date_modif = f.date_modif;
    expected.exigence = 1;
    expected.id_dent = 1121;
    expected.exigenceTrans = -20;
    expected.photo_dent = photo;
    expected.carte_dent = carte;
    expected.matrice_calibration = calibration;
    expected.version = 1.201f;
    expected.isIntensityLambdas = 1;
    QVERIFY(f == expected);
    // Spelled out: what a new capture leaves at its defaults.
    QCOMPARE(f.send, 0u);
    QCOMPARE(f.idCloudFiche, 0u);
    QCOMPARE(f.idCloudUser2, 0u);
    QVERIFY(!f.dateDeliver.isValid());
    QCOMPARE(f.VARCHAR1, QString());
    QCOMPARE(f.photo_dent, photo);
    QCOMPARE(f.carte_dent, carte);
}

void TestCases::newCaptureEdgeCases()
{
    // No creation date: creation and change are both now, in UTC.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const uint first = sql->addFiche(captureInts(), { "", "A", "", "", "", "" }, { "p", "c" }, QDateTime(), "k");
    QVERIFY(first > 0);
    const FicheRecord f = sql->getFicheById(first);
    // Holds only if both dates come from one reading of the clock; two readings could fall on
    // either side of a second.
    QCOMPARE(f.date_creation, f.date_modif);
    QVERIFY(f.date_creation >= before && f.date_creation <= QDateTime::currentDateTimeUtc());

    // Two captures in a row: two increasing ids, each call its own.
    const uint second = sql->addFiche(captureInts(), { "", "B", "", "", "", "" }, { "p", "c" }, QDateTime(), "k");
    QVERIFY(second > first);
    QCOMPARE(sql->getFicheById(second).nom, QStringLiteral("B"));

    // An existing id or incomplete values create nothing.
    QVector<int> existing = captureInts();
    // A non-zero first integer names a case that exists already, and addFiche does not create one
    // in that event.
    existing[0] = 5;
    QCOMPARE(sql->addFiche(existing, { "", "C", "", "", "", "" }, { "p", "c" }, QDateTime(), "k"), 0u);
    QCOMPARE(sql->addFiche({ 0, 0, 0 }, { "", "C", "", "", "", "" }, { "p", "c" }, QDateTime(), "k"), 0u);
    // Two strings instead of six, and on the next line one blob instead of two: each list is
    // tested for its own length while the others are complete.
    QCOMPARE(sql->addFiche(captureInts(), { "", "C" }, { "p", "c" }, QDateTime(), "k"), 0u);
    QCOMPARE(sql->addFiche(captureInts(), { "", "C", "", "", "", "" }, { "p" }, QDateTime(), "k"), 0u);
    // The two captures accepted above are the only rows, so none of the four refused calls
    // inserted anything before returning 0.
    QCOMPARE(sql->countFichesEnCours(3, 40), 2u);
}

void TestCases::failedInsertReturnsZero()
{
    QVERIFY(sql->addFiche(captureInts(), { "", "A", "", "", "", "" }, { "p", "c" }, QDateTime(), "k") > 0);
    // Too long for the column: refused in strict mode, and no id from the earlier insert.
    const QString tooLong(300, QLatin1Char('x'));
    QCOMPARE(sql->addFiche(captureInts(), { tooLong, "B", "", "", "", "" }, { "p", "c" }, QDateTime(), "k"), 0u);
    // One case remains, the valid one. The refused insert left no partial row behind.
    QCOMPARE(sql->countFichesEnCours(3, 40), 1u);
}

void TestCases::missingCaseReadsNull()
{
    QVERIFY(sql->getFicheById(4242).isNull());
    QVERIFY(sql->getFicheById(0).isNull());
}

void TestCases::avancement4_data()
{
    QTest::addColumn<bool>("cloudId");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("result");
    QTest::addColumn<uint>("state");
    // The argument is a list of cloud id and case id. With cloud id 0 the case moves to state 4;
    // with 250 the call refuses and the state stays at its default of 0.
    QTest::newRow("sent by mail") << false << false << true << 4u;
    QTest::newRow("has a cloud id") << true << false << false << 0u;
    QTest::newRow("missing case") << false << true << false << 0u;
}

void TestCases::avancement4()
{
    QFETCH(bool, cloudId);
    QFETCH(bool, missing);
    QFETCH(bool, result);
    QFETCH(uint, state);
    const uint id = insertCase({ { "idUser", 3 } });
    // An offset of 100 points past the single row of the table. The state is still read from the
    // real case, which shows that a call for a missing id does not touch another one.
    const uint target = missing ? id + 100 : id;
    QCOMPARE(sql->update_fiche_to_avancement_4({ cloudId ? 250u : 0u, target }), result);
    // Read back even when the call returned false, because a refusal must also leave the row as it
    // was.
    QCOMPARE(column(id, "avancement").toUInt(), state);
    QVERIFY(!QSqlDatabase::contains(TaskConnection::localName(target)));
    // A list with fewer than two entries holds no case id and has to be refused, not indexed.
    QVERIFY(!sql->update_fiche_to_avancement_4({}));
    QVERIFY(!sql->update_fiche_to_avancement_4({ 0 }));
}

void TestCases::avancement4FromAWorker()
{
    const uint id = insertCase({ { "idUser", 3 } });
    // A worker cannot use the GUI thread's connection, so the same call has to work on one of its
    // own.
    QVERIFY(onWorker([this, id] { return sql->update_fiche_to_avancement_4({ 0, id }); }));
    QCOMPARE(column(id, "avancement").toUInt(), 4u);
    // Already in state 4: nothing changes, still a success.
    QVERIFY(sql->update_fiche_to_avancement_4({ 0, id }));
}

void TestCases::listPages_data()
{
    QTest::addColumn<int>("matching");
    QTest::addColumn<QString>("filter");
    // The sizes surround the page size of 200: nothing, a single case, an exactly full page and
    // one case too many. Each is run with and without a filter, as the filter must not alter the
    // paging.
    for (const QString filter : { QString(), QStringLiteral("Dupont") }) {
        const QString suffix = filter.isEmpty() ? QStringLiteral(" no filter") : QStringLiteral(" filtered");
        for (int n : { 0, 1, 200, 201 })
            QTest::newRow(qPrintable(QString::number(n) + suffix)) << n << filter;
    }
}

// Fills the table in one statement through seq_1_to_N, the number table that MariaDB provides.
// Case n is named "Dupont n", is in state 4 when n is odd and 0 when it is even, and was changed n
// minutes after the start of 2024. The highest number is therefore the latest change and comes
// first.
void TestCases::listPages()
{
    QFETCH(int, matching);
    QFETCH(QString, filter);
    const int pageSize = 200;
    QSqlQuery bulk(sql->localDatabase());
    // With 0 matching cases the insert is skipped, as the sequence name would otherwise ask for
    // seq_1_to_0 and not give an empty table.
    if (matching > 0)
        QVERIFY(bulk.exec(QStringLiteral("INSERT INTO fiche (idUser, nom, avancement, date_modif)"
                                         " SELECT 3, CONCAT('Dupont ', seq), seq % 2 * 4,"
                                         " '2024-01-01 00:00:00' + INTERVAL seq MINUTE FROM seq_1_to_%1")
                              .arg(matching)));
    // With a filter, cases of the same user that it leaves out.
    if (!filter.isEmpty())
        QVERIFY(bulk.exec(QStringLiteral("INSERT INTO fiche (idUser, nom, avancement) SELECT 3, 'Martin', 0"
                                         " FROM seq_1_to_7")));

    const QList<uint> page0 = listIds(sql->getFicheList(3, filter, 40, 9, 0, pageSize));
    const QList<uint> page1 = listIds(sql->getFicheList(3, filter, 40, 9, 1, pageSize));
    const QList<uint> page2 = listIds(sql->getFicheList(3, filter, 40, 9, 2, pageSize));
    // For 201 cases the pages hold 200, 1 and 0 ids; for 200 they hold 200, 0 and 0. A page past
    // the end is empty and not an error.
    QCOMPARE(page0.size(), qMin(matching, pageSize));
    QCOMPARE(page1.size(), qMax(matching - pageSize, 0));
    QCOMPARE(page2.size(), 0);
    // The count ignores paging but applies the same filter, so it has to equal the total and not
    // the size of a page.
    QCOMPARE(sql->countFicheList(3, filter, 40, 9), uint(matching));
    if (matching == 201) {
        // Page 1 starts at the 201st case of the order: the oldest change.
        QCOMPARE(column(page1.first(), "nom").toString(), QStringLiteral("Dupont 1"));
        // Case 201 has the latest change and leads page 0, which runs down to case 2. Case 1 is
        // left for page 1, and a case on both pages would mean that the offset is wrong.
        QCOMPARE(column(page0.first(), "nom").toString(), QStringLiteral("Dupont 201"));
        QVERIFY(!page0.contains(page1.first()));
    }
}

void TestCases::listFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("name part") << "rie" << QStringList { "O'Brien" };
    QTest::newRow("quote is data") << "O'Brien" << QStringList { "O'Brien" };
    QTest::newRow("injection attempt") << "' OR '1'='1" << QStringList {};
    QTest::newRow("comment attempt") << "x'; DELETE FROM fiche; -- " << QStringList {};
    // The C++ literal is a single backslash. It is the escape character of LIKE, so unescaped it
    // would swallow the wildcard after it and the case would not be found.
    QTest::newRow("backslash") << "\\" << QStringList { "Back\\slash" };
    QTest::newRow("pipe") << "i|p" << QStringList { "Pi|pe" };
    // The case is stored as "Zoé", so the match has to ignore letter case and keep the accent. The
    // name found is the nom, Martin, although the match was in prenom.
    QTest::newRow("first name") << "zoé" << QStringList { "Martin" };
    QTest::newRow("laboratory") << "Labo Sud" << QStringList { "Durand" };
    QTest::newRow("sending practice") << "Cabinet Nord" << QStringList { "Durand" };
    // Digits match the id (case 112) and the creation date (a 12th).
    QTest::newRow("digits") << "12" << QStringList { "Id112", "Date12" };
    // A percent sign keeps its LIKE meaning: "O%n" finds an O with an n somewhere after it, as in
    // O'Brien. Quotes and backslashes, by contrast, are matched as plain characters.
    QTest::newRow("percent wildcard") << "O%n" << QStringList { "O'Brien" };
}

// Inserts seven cases that differ in the field a filter can hit, then expects the list and the
// count to agree on the names.
void TestCases::listFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    insertCase({ { "idUser", 3 }, { "nom", "O'Brien" }, { "date_creation", "2024-03-01 10:00:00" } });
    insertCase({ { "idUser", 3 }, { "nom", "Back\\slash" }, { "date_creation", "2024-03-01 10:00:00" } });
    insertCase({ { "idUser", 3 }, { "nom", "Pi|pe" }, { "date_creation", "2024-03-01 10:00:00" } });
    insertCase(
        { { "idUser", 3 }, { "nom", "Martin" }, { "prenom", "Zoé" }, { "date_creation", "2024-03-01 10:00:00" } });
    insertCase({ { "idUser", 3 }, { "nom", "Durand" }, { "nom_societe1", "Cabinet Nord" },
        { "nom_societe2", "Labo Sud" }, { "date_creation", "2024-03-01 10:00:00" } });
    // The id is given explicitly so that it contains 12. The next case takes an automatic id past
    // 112, and the other creation dates contain no 12, so Date12 is there to be found through its
    // date.
    insertCase({ { "idFiche", 112 }, { "idUser", 3 }, { "nom", "Id112" }, { "date_creation", "2024-03-01 10:00:00" } });
    insertCase({ { "idUser", 3 }, { "nom", "Date12" }, { "date_creation", "2024-03-12 10:00:00" } });

    QSqlQuery query = sql->getFicheList(3, filter, 40, 9, 0, 200);
    QVERIFY(query.isActive());
    QStringList found;
    // Column 2 is nom; listOrderAndColumns pins the order of the columns.
    while (query.next())
        found << query.value(2).toString();
    // Both sides are sorted because the order is not tested here: the cases are inserted without a
    // change date of their own.
    found.sort();
    names.sort();
    QCOMPARE(found, names);
    QCOMPARE(sql->countFicheList(3, filter, 40, 9), uint(names.size()));
    QSqlQuery all(sql->localDatabase());
    QVERIFY(all.exec("SELECT COUNT(*) FROM fiche") && all.next());
    // All seven rows are still there, whichever filter ran. It matters most for the filter that
    // carries a DELETE statement, which must have been treated as text.
    QCOMPARE(all.value(0).toInt(), 7);
}

void TestCases::listOwnership_data()
{
    // The case: owner, state, sender, receiver user, receiver company, send.
    QTest::addColumn<QVariantMap>("fiche");
    // The viewer: local id, cloud id, company cloud id.
    QTest::addColumn<uint>("idUser");
    QTest::addColumn<uint>("idCloudUser");
    QTest::addColumn<uint>("idCloudSociete");
    QTest::addColumn<bool>("listed");

    // In state 0 a case belongs to its local user alone. Viewer 4 shares the sender's cloud id 40
    // and still must not see it.
    const QVariantMap newCapture { { "idUser", 3 }, { "avancement", 0 }, { "idCloudUser1", 40 } };
    QTest::newRow("own new capture") << newCapture << 3u << 40u << 9u << true;
    QTest::newRow("other's new capture, same sender id") << newCapture << 4u << 40u << 9u << false;
    QTest::newRow("other's new capture, no cloud id") << newCapture << 4u << 0u << 0u << false;

    const QVariantMap toLab { { "idUser", 3 }, { "avancement", 1 }, { "idCloudUser1", 40 }, { "idCloudSociete2", 9 },
        { "idCloudUser2", 0 }, { "send", 0 } };
    // Differs from toLab in send alone, so the rows below show that this flag is what opens the
    // case to the receiving company. Viewer 7 of company 9 sees nothing while send is 0 and sees
    // the case once it is 1; company 8 does not see it either way.
    QVariantMap fetched = toLab;
    fetched["send"] = 1;
    QTest::newRow("sent, seen by its sender") << toLab << 3u << 40u << 5u << true;
    QTest::newRow("sent, lab user before fetch") << toLab << 7u << 70u << 9u << false;
    QTest::newRow("sent, lab user after fetch") << fetched << 7u << 70u << 9u << true;
    QTest::newRow("sent, other company after fetch") << fetched << 7u << 70u << 8u << false;

    // Here a receiving user is named, so the case is matched on idCloudUser2. Moving the same case
    // to state 4 takes it out of the receiver's list and leaves it in the owner's.
    const QVariantMap received { { "idUser", 3 }, { "avancement", 2 }, { "idCloudUser1", 40 }, { "idCloudSociete2", 9 },
        { "idCloudUser2", 70 }, { "send", 1 } };
    QTest::newRow("shipped, receiving user") << received << 7u << 70u << 9u << true;
    QVariantMap validated = received;
    validated["avancement"] = 4;
    QTest::newRow("validated, owner") << validated << 3u << 40u << 5u << true;
    QTest::newRow("validated, receiver") << validated << 7u << 70u << 9u << false;

    // No cloud account: a zero id matches nobody's cases.
    const QVariantMap unsent { { "idUser", 3 }, { "avancement", 1 }, { "idCloudUser1", 0 }, { "idCloudSociete2", 0 },
        { "idCloudUser2", 0 }, { "send", 1 } };
    QTest::newRow("zero ids, other user") << unsent << 4u << 0u << 0u << false;
    const QVariantMap labWide { { "idUser", 3 }, { "avancement", 1 }, { "idCloudUser1", 40 }, { "idCloudSociete2", 9 },
        { "idCloudUser2", 0 }, { "send", 1 } };
    // idCloudUser2 is 0 because the case is meant for the whole company. A viewer without an
    // account also has cloud id 0, and comparing the two without a guard would show him every such
    // case.
    QTest::newRow("zero cloud id, lab-wide case") << labWide << 4u << 0u << 0u << false;
    // A manual contact's id is no cloud user's id.
    const QVariantMap contact { { "idUser", 3 }, { "avancement", 1 }, { "idCloudUser1", 40 }, { "idCloudSociete2", 0 },
        { "idCloudUser2", 70 }, { "send", 0 } };
    // idCloudUser2 holds either a cloud user's id or a manual contact's id, and a receiver company
    // of 0 tells that it is a contact. The 70 stored here is thus not the viewer's 70.
    QTest::newRow("manual contact id equal to a cloud id") << contact << 7u << 70u << 9u << false;
}

// Only one case exists, so the count is 1 or 0. Checking list and count together keeps their
// ownership conditions from drifting apart.
void TestCases::listOwnership()
{
    QFETCH(QVariantMap, fiche);
    QFETCH(uint, idUser);
    QFETCH(uint, idCloudUser);
    QFETCH(uint, idCloudSociete);
    QFETCH(bool, listed);
    const uint id = insertCase(fiche);
    QVERIFY(id > 0);
    const QList<uint> ids = listIds(sql->getFicheList(idUser, QString(), idCloudUser, idCloudSociete, 0, 200));
    QCOMPARE(ids.contains(id), listed);
    QCOMPARE(sql->countFicheList(idUser, QString(), idCloudUser, idCloudSociete), listed ? 1u : 0u);
}

// The latest change comes first, and equal change dates fall back to the ascending id: a and b
// share a date, and a was inserted before b. Without the second criterion, cases of equal date
// could change places between pages.
void TestCases::listOrderAndColumns()
{
    const uint a = insertCase({ { "idUser", 3 }, { "date_modif", "2024-05-01 10:00:00" }, { "nom", "a" } });
    const uint b = insertCase({ { "idUser", 3 }, { "date_modif", "2024-05-01 10:00:00" }, { "nom", "b" } });
    const uint newest = insertCase({ { "idUser", 3 }, { "date_modif", "2024-05-02 10:00:00" }, { "nom", "c" },
        { "idCloudFiche", 77 }, { "prenom", "Zoé" }, { "nom_societe1", "S1" }, { "nom_societe2", "S2" }, { "send", 1 },
        { "idCloudUser2", 5 }, { "idCloudSociete", 9 }, { "dateDeliver", "2024-06-01 00:00:00" },
        { "date_creation", "2024-04-30 08:00:00" }, { "version", 1.201 }, { "isIntensityLambdas", 1 },
        { "avancement", 4 }, { "carte_dent", QByteArray(1000, 'x') } });
    // Run apart from the list on the next line, since listIds would move a shared query to its
    // end.
    QSqlQuery query = sql->getFicheList(3, QString(), 40, 9, 0, 200);
    QCOMPARE(listIds(sql->getFicheList(3, QString(), 40, 9, 0, 200)), (QList<uint> { newest, a, b }));
    QVERIFY(query.next());
    const QSqlRecord row = query.record();
    // Callers may read by position, so the number and the order of the columns are fixed here. The
    // case has a carte_dent blob, yet no blob column is among the fifteen: the list leaves the
    // image data out.
    QCOMPARE(row.count(), 15);
    const QStringList names { "idFiche", "avancement", "nom", "idCloudFiche", "date_creation", "prenom", "nom_societe1",
        "nom_societe2", "send", "idCloudUser2", "idCloudSociete", "dateDeliver", "date_modif", "version",
        "isIntensityLambdas" };
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(row.fieldName(i), names[i]);
    QCOMPARE(query.value(3).toUInt(), 77u);
    QCOMPARE(query.value(5).toString(), QStringLiteral("Zoé"));
    QCOMPARE(query.value(11).toDateTime().date(), QDate(2024, 6, 1));
    QCOMPARE(query.value(13).toFloat(), 1.201f);
    QCOMPARE(query.value("isIntensityLambdas").toInt(), 1);
}

void TestCases::listOffTheGuiThreadReadsNothing()
{
    insertCase({ { "idUser", 3 } });
    // The worker hands back a bool and not the query, so the query is destroyed on the thread that
    // made it. Off the GUI thread the list gives an inactive query, whereas getFicheById works
    // there, as setterFromAWorker shows.
    const bool active = onWorker([this] { return sql->getFicheList(3, QString(), 40, 9, 0, 200).isActive(); });
    QVERIFY(!active);
}

// Cloud user 40 of company 5 should get what he sent, what was sent to him and what was sent to
// his company as a whole. The last three inserts each break one condition: send is 2, the state is
// 0, or the sender is another user. The change dates run backwards from insert to insert, so the
// expected order is latest first.
void TestCases::cloudUserFiches()
{
    const uint sent = insertCase({ { "idUser", 3 }, { "avancement", 1 }, { "idCloudUser1", 40 },
        { "idCloudSociete", 5 }, { "idCloudSociete2", 9 }, { "date_modif", "2024-01-03 00:00:00" } });
    const uint received = insertCase({ { "idUser", 3 }, { "avancement", 2 }, { "idCloudUser2", 40 },
        { "idCloudSociete2", 5 }, { "date_modif", "2024-01-02 00:00:00" } });
    const uint toCompany = insertCase({ { "idUser", 4 }, { "avancement", 1 }, { "idCloudUser2", 0 },
        { "idCloudSociete2", 5 }, { "date_modif", "2024-01-01 00:00:00" } });
    insertCase(
        { { "idUser", 3 }, { "avancement", 1 }, { "idCloudUser1", 40 }, { "idCloudSociete", 5 }, { "send", 2 } });
    insertCase({ { "idUser", 3 }, { "avancement", 0 } }); // never exchanged
    insertCase({ { "idUser", 4 }, { "avancement", 1 }, { "idCloudUser1", 41 }, { "idCloudSociete", 5 } });

    QSqlQuery query = sql->getCloudUserFiches(40, 5);
    QCOMPARE(listIds(sql->getCloudUserFiches(40, 5)), (QList<uint> { sent, received, toCompany }));
    QVERIFY(query.next());
    QCOMPARE(query.record().count(), 15);
    // This query has fifteen columns as well, but ends with idUser where the list of getFicheList
    // ends with isIntensityLambdas. The two cannot share code that reads the last column by
    // position.
    QCOMPARE(query.record().fieldName(14), QStringLiteral("idUser"));
    // Without a cloud account nothing has been exchanged.
    QCOMPARE(listIds(sql->getCloudUserFiches(0, 0)), QList<uint>());
}

void TestCases::countsPerState_data()
{
    QTest::addColumn<uint>("idUser");
    QTest::addColumn<uint>("idCloudUser");
    QTest::addColumn<uint>("enCours");
    QTest::addColumn<uint>("terminees");
    // User 1 has cloud id 40; user 2 has none.
    QTest::newRow("user with a cloud id") << 1u << 40u << 3u << 2u;
    QTest::newRow("user without a cloud id") << 2u << 0u << 2u << 1u;
    QTest::newRow("nobody") << 99u << 0u << 0u << 0u;
}

// States 0, 1 and 2 count as open, states 3 and 4 as finished. User 1 thus has 3 open cases (own
// 0, sent 1, received 2) and 2 finished ones (own 4, sent 3). User 2 has no cloud id and is
// counted through idUser alone: 2 open and 1 finished.
void TestCases::countsPerState()
{
    QFETCH(uint, idUser);
    QFETCH(uint, idCloudUser);
    QFETCH(uint, enCours);
    QFETCH(uint, terminees);
    // User 1: own states 0 and 4, sent states 1 and 3, received state 2.
    insertCase({ { "idUser", 1 }, { "avancement", 0 } });
    insertCase({ { "idUser", 1 }, { "avancement", 4 } });
    insertCase({ { "idUser", 1 }, { "avancement", 1 }, { "idCloudUser1", 40 }, { "idCloudSociete2", 9 } });
    insertCase({ { "idUser", 1 }, { "avancement", 3 }, { "idCloudUser1", 40 }, { "idCloudSociete2", 9 } });
    // The local owner is user 5. User 1 counts this case solely because its receiver is his cloud
    // id.
    insertCase({ { "idUser", 5 }, { "avancement", 2 }, { "idCloudUser2", 40 }, { "idCloudSociete2", 9 } });
    // User 2: own state 0, own state 4, and a case to manual contact 40 (an id like user 1's
    // cloud id): counted for user 2 alone.
    insertCase({ { "idUser", 2 }, { "avancement", 0 } });
    insertCase({ { "idUser", 2 }, { "avancement", 4 } });
    insertCase({ { "idUser", 2 }, { "avancement", 0 }, { "idCloudUser2", 40 }, { "idCloudSociete2", 0 } });
    // Other users' cases with zero cloud ids: nobody else's.
    insertCase({ { "idUser", 6 }, { "avancement", 1 }, { "idCloudUser1", 0 }, { "idCloudUser2", 0 },
        { "idCloudSociete2", 9 } });
    insertCase({ { "idUser", 6 }, { "avancement", 3 }, { "idCloudUser1", 0 }, { "idCloudUser2", 0 } });

    QCOMPARE(sql->countFichesEnCours(idUser, idCloudUser), enCours);
    QCOMPARE(sql->countFichesTerminees(idUser, idCloudUser), terminees);
}

void TestCases::purgeOfFinishedCases()
{
    // An empty table gives 0 deleted cases.
    QCOMPARE(sql->deleteFichesTerminees(1, 40), 0u);
    const uint open = insertCase({ { "idUser", 1 }, { "avancement", 0 } });
    insertCase({ { "idUser", 1 }, { "avancement", 4 } });
    insertCase({ { "idUser", 1 }, { "avancement", 3 }, { "idCloudUser1", 40 }, { "idCloudSociete2", 9 } });
    // Finished and owned locally by user 5, but received by cloud user 40, so it is counted and
    // purged with the cases of user 1.
    insertCase({ { "idUser", 5 }, { "avancement", 3 }, { "idCloudUser2", 40 }, { "idCloudSociete2", 9 } });
    // Another user's case to manual contact 40 and another user's finished case.
    const uint contact
        = insertCase({ { "idUser", 2 }, { "avancement", 4 }, { "idCloudUser2", 40 }, { "idCloudSociete2", 0 } });
    const uint others
        = insertCase({ { "idUser", 6 }, { "avancement", 3 }, { "idCloudUser1", 0 }, { "idCloudUser2", 0 } });
    QCOMPARE(sql->countFichesTerminees(1, 40), 3u);

    // As the user record runs it: a pool task.
    const uint deleted = onWorker([this] { return sql->deleteFichesTerminees(1, 40); });
    // The three are the user's own case in state 4, the one he sent and the one he received, which
    // matches the count taken before the purge.
    QCOMPARE(deleted, 3u);
    QCOMPARE(sql->countFichesTerminees(1, 40), 0u);
    QVERIFY(exists(open));
    QVERIFY(exists(contact));
    QVERIFY(exists(others));
    QCOMPARE(sql->deleteFichesTerminees(1, 40), 0u);
    // A user without a cloud id purges his own cases only.
    QCOMPARE(sql->deleteFichesTerminees(2, 0), 1u);
    QVERIFY(exists(others));
}

// Pins the column positions of getFicheAvancement: state, receiver, nom, prenom, owner, send and
// receiver company. For an id without a case the readers give an empty result, 0 or an empty
// string.
void TestCases::smallReads()
{
    const uint id
        = insertCase({ { "idUser", 3 }, { "avancement", 2 }, { "idCloudUser2", 70 }, { "nom", "N" }, { "prenom", "P" },
            { "send", 1 }, { "idCloudSociete2", 9 }, { "idCloudFiche", 250 }, { "note_commande", "à l'émail" } });
    QSqlQuery query = sql->getFicheAvancement(id);
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toUInt(), 2u);
    QCOMPARE(query.value(1).toUInt(), 70u);
    QCOMPARE(query.value(2).toString(), QStringLiteral("N"));
    QCOMPARE(query.value(3).toString(), QStringLiteral("P"));
    QCOMPARE(query.value(4).toUInt(), 3u);
    QCOMPARE(query.value(5).toUInt(), 1u);
    QCOMPARE(query.value(6).toUInt(), 9u);
    QVERIFY(!sql->getFicheAvancement(id + 1).next());
    QCOMPARE(sql->getFicheIdCloud(id), 250u);
    QCOMPARE(sql->getFicheIdCloud(id + 1), 0u);
    QCOMPARE(sql->getFicheNoteCommande(id), QStringLiteral("à l'émail"));
    QCOMPARE(sql->getFicheNoteCommande(id + 1), QString());
}

using Setter = std::function<bool(SQL_tools*, uint)>;
// Lets QVariant hold a std::function, which Qt Test needs to keep one in a data column and hand it
// back through QFETCH.
Q_DECLARE_METATYPE(Setter)

void TestCases::setters_data()
{
    // Each row pairs a setter call with an SQL expression to read afterwards and the value
    // expected from it. The value has to differ from what a fresh case gives for that expression,
    // because setters also checks that a second, untouched case does not show it.
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<QString>("columnName");
    QTest::addColumn<QVariant>("value");
    const QByteArray bytes = patternBytes(5000, 7);
    QTest::newRow("exigenceTrans") << Setter([](SQL_tools* s, uint id) { return s->setFicheExigenceTrans(id, -31); })
                                   << "exigenceTrans" << QVariant(-31);
    // Both names are read in one expression, so a setter that wrote one column or swapped the two
    // would fail.
    QTest::newRow("patient") << Setter([](SQL_tools* s, uint id) { return s->setFichePatient(id, "O'Neil", "Zoé"); })
                             << "CONCAT(nom, '|', prenom)" << QVariant("O'Neil|Zoé");
    QTest::newRow("id_dent") << Setter([](SQL_tools* s, uint id) { return s->setFicheIdDent(id, 1121); }) << "id_dent"
                             << QVariant(1121);
    QTest::newRow("typeCommande") << Setter([bytes](SQL_tools* s, uint id) {
        return s->setFicheTypeCommande(id, bytes);
    }) << "typeCommande" << QVariant(bytes);
    QTest::newRow("note_commande") << Setter([](SQL_tools* s, uint id) { return s->setFicheNoteCommande(id, "n'ote"); })
                                   << "note_commande" << QVariant("n'ote");
    QTest::newRow("note_realisation") << Setter([](SQL_tools* s, uint id) {
        return s->setFicheNoteRealisation(id, "retour");
    }) << "note_realisation" << QVariant("retour");
    QTest::newRow("exigence") << Setter([](SQL_tools* s, uint id) { return s->setFicheExigence(id, 2); }) << "exigence"
                              << QVariant(2);
    QTest::newRow("listeDents") << Setter([](SQL_tools* s, uint id) {
        return s->setFicheListeDents(id, FicheRecord::encodeListeDents({ 11, 21 }));
    }) << "listeDents" << QVariant(FicheRecord::encodeListeDents({ 11, 21 }));
    QTest::newRow("typeContour") << Setter([bytes](SQL_tools* s, uint id) { return s->setFicheTypeContour(id, bytes); })
                                 << "typeContour" << QVariant(bytes);
    // The other three columns are read as empty when NULL, so the result equals the bytes only if
    // they landed in contexte3 and nowhere else. contexte3 itself has no such fallback: if it were
    // still NULL, the whole CONCAT would be NULL.
    QTest::newRow("contexte3") << Setter([bytes](SQL_tools* s, uint id) { return s->setFicheContexte(id, bytes, 3); })
                               << "CONCAT(COALESCE(contexte1,''), COALESCE(contexte2,''), contexte3,"
                                  " COALESCE(contexte4,''))"
                               << QVariant(bytes);
    QTest::newRow("sexe_age") << Setter([](SQL_tools* s, uint id) { return s->setFicheSexeAge(id, 2045); })
                              << "sexe_age" << QVariant(2045);
    // Read as text so that no date conversion in the driver comes into play. A plain date is
    // stored as midnight of that day.
    QTest::newRow("dateDeliver") << Setter(
        [](SQL_tools* s, uint id) { return s->setFicheDateDeliver(id, QDate(2021, 4, 2)); })
                                 << "CAST(dateDeliver AS CHAR)" << QVariant("2021-04-02 00:00:00");
    QTest::newRow("idCloudUser1") << Setter([](SQL_tools* s, uint id) { return s->setFicheIdCloudUser1(id, 41); })
                                  << "idCloudUser1" << QVariant(41);
    QTest::newRow("idCloudSociete") << Setter([](SQL_tools* s, uint id) { return s->setFicheIdCloudSociete(id, 6); })
                                    << "idCloudSociete" << QVariant(6);
    // Folds two columns into one number: 42 * 1000 + 7 = 42007.
    QTest::newRow("sender") << Setter([](SQL_tools* s, uint id) { return s->setFicheSender(id, 42, 7); })
                            << "idCloudUser1 * 1000 + idCloudSociete" << QVariant(42007);
    // The case starts with "numBonCommande:1;shadeComment:x", and the expected value has no second
    // part: the setter replaces the whole field and does not edit one entry in it.
    QTest::newRow("numBonCommande") << Setter([](SQL_tools* s, uint id) {
        return s->setFicheNumBonCommande(id, "A-17");
    }) << "VARCHAR1" << QVariant("numBonCommande:A-17");
}

// Runs a setter twice on one case and checks that a neighbouring case stays as it was. The change
// date is set to a fixed past value, so a setter that touched it would show.
void TestCases::setters()
{
    QFETCH(Setter, setter);
    QFETCH(QString, columnName);
    QFETCH(QVariant, value);
    const uint id = insertCase({ { "idUser", 3 }, { "VARCHAR1", "numBonCommande:1;shadeComment:x" },
        { "date_modif", "2024-01-01 00:00:00" } });
    const uint other = insertCase({ { "idUser", 3 } });
    QVERIFY(setter(sql.get(), id));
    // Comparing as bytes lets one check serve numbers, text and blobs alike: -31 becomes "-31",
    // text becomes UTF-8 and blobs stay as they are.
    QCOMPARE(column(id, columnName).toByteArray(), value.toByteArray());
    // The same value again changes no row and still succeeds.
    QVERIFY(setter(sql.get(), id));
    // Nothing else moves: not the other case, not date_modif.
    QVERIFY(column(other, columnName).toByteArray() != value.toByteArray());
    QCOMPARE(column(id, "CAST(date_modif AS CHAR)").toString(), QStringLiteral("2024-01-01 00:00:00"));
}

// By default MariaDB reports zero affected rows both for a missing id and for a value that is
// already there. The first must return false and the second true, so the affected row count alone
// cannot decide the result.
void TestCases::settersOnAMissingCase()
{
    insertCase({ { "idUser", 3 } });
    const uint missing = 999;
    QVERIFY(!sql->setFicheExigenceTrans(missing, 10));
    QVERIFY(!sql->setFichePatient(missing, "a", "b"));
    QVERIFY(!sql->setFicheIdDent(missing, 11));
    QVERIFY(!sql->setFicheTypeCommande(missing, "x"));
    QVERIFY(!sql->setFicheNoteCommande(missing, "x"));
    QVERIFY(!sql->setFicheExigence(missing, 1));
    QVERIFY(!sql->setFicheContexte(missing, "x", 1));
    QVERIFY(!sql->setFicheDateDeliver(missing, QDate(2021, 1, 1)));
    QVERIFY(!sql->setFicheCollaborateurSociete(missing, 9, "L"));
    QVERIFY(!sql->setFicheCollaborateurContact(missing, 12, "C"));
    QVERIFY(!sql->setFicheNumBonCommande(missing, "1"));
}

void TestCases::setterEdgeCases()
{
    const uint id = insertCase({ { "idUser", 3 } });
    // The index picks one of contexte1 to contexte4. Both neighbours of that range, 5 and 0, are
    // refused.
    QVERIFY(!sql->setFicheContexte(id, "x", 5));
    QVERIFY(!sql->setFicheContexte(id, "x", 0));
    // COALESCE returns its first argument that is not NULL, so a NULL here proves that none of the
    // four columns was written.
    QVERIFY(column(id, "COALESCE(contexte1, contexte2, contexte3, contexte4)").isNull());
    QVERIFY(!sql->setFicheNumBonCommande(0, "1"));
    // An empty number is accepted and leaves the bare prefix, whereas case id 0 is refused.
    QVERIFY(sql->setFicheNumBonCommande(id, ""));
    QCOMPARE(column(id, "VARCHAR1").toString(), QStringLiteral("numBonCommande:"));
    // An invalid date clears the delivery date.
    QVERIFY(sql->setFicheDateDeliver(id, QDate(2021, 4, 2)));
    QVERIFY(sql->setFicheDateDeliver(id, QDate()));
    QVERIFY(column(id, "dateDeliver").isNull());
}

// A receiver is either a manual contact, kept in idCloudUser2 with company 0, or a cloud company,
// kept in idCloudSociete2 with user 0. Each setter must clear the other field, since a leftover
// value would make the case look like the other kind in the ownership checks.
void TestCases::receiverKinds()
{
    const uint id = insertCase({ { "idUser", 3 }, { "avancement", 0 }, { "send", 0 }, { "idCloudFiche", 0 } });
    QVERIFY(sql->setFicheCollaborateurContact(id, 12, "Labo manuel"));
    FicheRecord f = sql->getFicheById(id);
    QCOMPARE(f.idCloudSociete2, 0u);
    QCOMPARE(f.idCloudUser2, 12u);
    QCOMPARE(f.nom_societe2, QStringLiteral("Labo manuel"));
    QVERIFY(sql->setFicheCollaborateurSociete(id, 40, "Labo cloud"));
    f = sql->getFicheById(id);
    QCOMPARE(f.idCloudSociete2, 40u);
    QCOMPARE(f.idCloudUser2, 0u);
    QCOMPARE(f.nom_societe2, QStringLiteral("Labo cloud"));
    // Choosing a receiver sends nothing.
    QCOMPARE(f.avancement, 0u);
    QCOMPARE(f.send, 0u);
    QCOMPARE(f.idCloudFiche, 0u);
}

// Chains two writes and a full read in one task. All three use the worker's own connection, and
// the name check afterwards shows that none stays registered once the task is over.
void TestCases::setterFromAWorker()
{
    const uint id = insertCase({ { "idUser", 3 } });
    const bool ok = onWorker([this, id] {
        return sql->setFichePatient(id, "Worker", "Task") && sql->setFicheSender(id, 40, 9)
            && !sql->getFicheById(id).isNull();
    });
    QVERIFY(ok);
    QCOMPARE(sql->getFicheById(id).nom, QStringLiteral("Worker"));
    QVERIFY(!QSqlDatabase::contains(TaskConnection::localName(id)));
}

// A delete by cloud id takes the copies that the given cloud user sent or received and leaves
// those of others, even if they carry the same cloud id.
void TestCases::deletes()
{
    const uint plain = insertCase({ { "idUser", 3 } });
    QVERIFY(sql->deleteFiche(plain));
    QVERIFY(!exists(plain));

    const uint mine = insertCase({ { "idUser", 3 }, { "idCloudFiche", 250 }, { "idCloudUser1", 40 } });
    const uint received = insertCase({ { "idUser", 4 }, { "idCloudFiche", 250 }, { "idCloudUser2", 40 } });
    const uint others = insertCase({ { "idUser", 5 }, { "idCloudFiche", 250 }, { "idCloudUser1", 41 } });
    // A new capture has idCloudFiche 0, so accepting 0 here would match cases that were never
    // uploaded.
    QVERIFY(!sql->deleteFicheByIdCloud(0, 40));
    // A cloud id of someone else's case: nothing deleted, still a success.
    QVERIFY(sql->deleteFicheByIdCloud(250, 99));
    QVERIFY(exists(mine) && exists(received) && exists(others));
    QVERIFY(sql->deleteFicheByIdCloud(250, 40));
    QVERIFY(!exists(mine));
    QVERIFY(!exists(received));
    QVERIFY(exists(others));
}

// The archive written, or not (a full disk, an archive folder out of reach):
// the case is deleted only in the first case.
void TestCases::archiveBeforeDelete_data()
{
    QTest::addColumn<bool>("written");
    QTest::newRow("archive written") << true;
    QTest::newRow("archive not written") << false;
}

void TestCases::archiveBeforeDelete()
{
    QFETCH(bool, written);
    // The receiver lives for one test. Its destruction also ends the connection, so the shared
    // SQL_tools never has two receivers answering one request.
    ArchiveReceiver receiver(sql.get());
    receiver.writes = written;
    connect(sql.get(), &SQL_tools::archiveFiche, &receiver, &ArchiveReceiver::archive);
    const uint id
        = insertCase({ { "idUser", 3 }, { "idCloudFiche", 250 }, { "idCloudUser2", 40 }, { "avancement", 3 } });

    // Called on the GUI thread, the request reaches the slot directly, so the receiver's lists can
    // be checked right after the call without running an event loop.
    QFuture<bool> done = sql->archiveAndDeleteFiche(250, 40, id);
    // Served during the call, on the GUI thread, with the row still there.
    QCOMPARE(receiver.requested, QList<uint> { id });
    QCOMPARE(receiver.rowPresent, QList<bool> { true });
    QCOMPARE(receiver.onGuiThread, QList<bool> { true });
    // Waits for the outcome, which repeats the receiver's answer: true once the case is deleted,
    // false if the archive was not written and the case was kept.
    QCOMPARE(done.result(), written);
    QCOMPARE(exists(id), !written);
}

void TestCases::archiveBeforeDeleteFromAWorker_data()
{
    archiveBeforeDelete_data();
}

void TestCases::archiveBeforeDeleteFromAWorker()
{
    QFETCH(bool, written);
    ArchiveReceiver receiver(sql.get());
    receiver.writes = written;
    connect(sql.get(), &SQL_tools::archiveFiche, &receiver, &ArchiveReceiver::archive);
    const uint id
        = insertCase({ { "idUser", 3 }, { "idCloudFiche", 250 }, { "idCloudUser1", 40 }, { "avancement", 3 } });

    // The task blocks on the result while the archive has to be served on the GUI thread, so this
    // can end only if events run there during the wait. The next test covers the opposite
    // situation.
    QCOMPARE(onWorker([this, id] { return sql->archiveAndDeleteFiche(250, 40, id).result(); }), written);
    QCOMPARE(receiver.requested, QList<uint> { id });
    QCOMPARE(receiver.rowPresent, QList<bool> { true });
    QCOMPARE(receiver.onGuiThread, QList<bool> { true });
    QCOMPARE(exists(id), !written);
}

// The cloud refresh waits for its task without running events: the task must
// not wait for the GUI thread, and the archive still comes before the delete.
void TestCases::archiveFromAWorkerTheGuiThreadWaitsFor()
{
    ArchiveReceiver receiver(sql.get());
    connect(sql.get(), &SQL_tools::archiveFiche, &receiver, &ArchiveReceiver::archive);
    const uint id
        = insertCase({ { "idUser", 3 }, { "idCloudFiche", 250 }, { "idCloudUser2", 40 }, { "avancement", 3 } });

    // Declared before the worker that writes to it by reference, so it outlives the thread. It is
    // read only after wait has returned, when the worker has finished with it.
    QFuture<bool> done;
    std::unique_ptr<QThread> worker(
        QThread::create([this, id, &done] { done = sql->archiveAndDeleteFiche(250, 40, id); }));
    worker->start();
    // Returns false if the worker is still running after 10 seconds. The result is kept and not
    // tested at once, because leaving the function now would destroy a running QThread, which
    // aborts the program.
    const bool workerEnded = worker->wait(10000); // no events run here meanwhile
    while (!worker->wait(10)) // a stuck worker is let go before the failure is told
        QCoreApplication::processEvents();
    QVERIFY2(workerEnded, "the worker waited for the blocked GUI thread");
    // Nothing served yet: the row is still there for the archive.
    QVERIFY(receiver.requested.isEmpty());
    QVERIFY(exists(id));

    // Runs events while it waits, and this is when the queued request reaches the receiver and the
    // delete can follow.
    QTRY_VERIFY_WITH_TIMEOUT(done.isFinished(), 10000);
    QCOMPARE(receiver.requested, QList<uint> { id });
    QCOMPARE(receiver.rowPresent, QList<bool> { true });
    QCOMPARE(receiver.onGuiThread, QList<bool> { true });
    QVERIFY(done.result());
    QVERIFY(!exists(id));
}

// A cloud id of 0 is an invalid request and gives false. In the other rows no local case matches
// all three ids, which is not an error and gives true, but neither requests an archive nor deletes
// anything.
void TestCases::archiveNotRequested_data()
{
    QTest::addColumn<uint>("idCloudFiche");
    QTest::addColumn<uint>("idCloudUser");
    QTest::addColumn<bool>("useCaseId");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("no cloud id") << 0u << 40u << true << false << false;
    // Nothing is deleted without its archive, not even another copy of the cloud case.
    QTest::newRow("case id that does not exist") << 250u << 40u << false << true << false;
    QTest::newRow("case of another user") << 250u << 99u << true << true << false;
    QTest::newRow("case of another cloud case") << 251u << 40u << true << true << false;
}

void TestCases::archiveNotRequested()
{
    QFETCH(uint, idCloudFiche);
    QFETCH(uint, idCloudUser);
    QFETCH(bool, useCaseId);
    QFETCH(bool, result);
    QFETCH(bool, deleted);
    ArchiveReceiver receiver(sql.get());
    connect(sql.get(), &SQL_tools::archiveFiche, &receiver, &ArchiveReceiver::archive);
    const uint id = insertCase({ { "idUser", 3 }, { "idCloudFiche", 250 }, { "idCloudUser2", 40 } });
    // 4242 stands for a case that does not exist. In that row the cloud id and the user do match
    // the inserted case, which shows that the case id is compared as well.
    QCOMPARE(sql->archiveAndDeleteFiche(idCloudFiche, idCloudUser, useCaseId ? id : 4242).result(), result);
    QVERIFY(receiver.requested.isEmpty());
    QCOMPARE(!exists(id), deleted);
}

void TestCases::collaborateurFromCloud()
{
    // The cloud database is not covered by init, so the test resets it and creates the account
    // that it logs in with.
    QVERIFY(TestDbServer::resetCloud());
    QVERIFY(TestDbServer::addCloudAccount("0cabinet", "secret"));
    QVERIFY(
        TestDbServer::execCloud("INSERT INTO societe (idSocieteCloud, nom, login) VALUES (40, 'Labo d''Or', '1lab')"));
    // Login and credential are both needed before the first cloud call, which opens the connection
    // by itself and closes it again, as the isCloudOpen check below shows.
    sql->setLogin("0cabinet");
    sql->setCredential("secret");
    const uint id = insertCase({ { "idUser", 3 }, { "idCloudUser2", 12 }, { "nom_societe2", "avant" } });

    // Looks the company up in the cloud and writes its id and name to the local case. The row
    // returned holds the name first and the id second; the doubled quote in the SQL above is a
    // single apostrophe in the data.
    SqlRows rows = sql->setFicheCollaborateurFromCloud(40, id);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(0).toString(), QStringLiteral("Labo d'Or"));
    QCOMPARE(rows[0].value(1).toUInt(), 40u);
    QVERIFY(!sql->isCloudOpen());
    FicheRecord f = sql->getFicheById(id);
    QCOMPARE(f.idCloudSociete2, 40u);
    QCOMPARE(f.nom_societe2, QStringLiteral("Labo d'Or"));
    // Unlike setFicheCollaborateurSociete, which sets this field to 0, the lookup leaves
    // idCloudUser2 alone.
    QCOMPARE(f.idCloudUser2, 12u); // left as it was

    // As a pool task, on connections of its own.
    rows = onWorker([this, id] { return sql->setFicheCollaborateurFromCloud(40, id); });
    QCOMPARE(rows.size(), 1);
    QVERIFY(!QSqlDatabase::contains(TaskConnection::cloudName(id)));

    // A company the cloud does not know clears the receiver's company.
    rows = sql->setFicheCollaborateurFromCloud(41, id);
    QVERIFY(rows.isEmpty());
    f = sql->getFicheById(id);
    QCOMPARE(f.idCloudSociete2, 0u);
    QCOMPARE(f.nom_societe2, QString());

    // An unreachable cloud changes nothing locally.
    QVERIFY(sql->setFicheCollaborateurSociete(id, 9, "Labo local"));
    // A refused login stands in for the unreachable cloud. The wrong value stays on the shared
    // object, so a test added after this one has to set its own credential.
    sql->setCredential("wrong");
    rows = sql->setFicheCollaborateurFromCloud(40, id);
    // The result is empty here just as for an unknown company, so a caller cannot tell the two
    // apart by it. The difference lies in the local case: an unknown company clears the receiver,
    // while a failed connection keeps company 9.
    QVERIFY(rows.isEmpty());
    QVERIFY(!sql->isCloudOpen());
    f = sql->getFicheById(id);
    QCOMPARE(f.idCloudSociete2, 9u);
    QCOMPARE(f.nom_societe2, QStringLiteral("Labo local"));
}

// Creates the application object before the tests run; qApp and the delivery of queued signals
// depend on it. The generated moc file is included below because the Q_OBJECT classes are defined
// in this source and not in a header.
QTEST_MAIN(TestCases)
#include "tst_cases.moc"
