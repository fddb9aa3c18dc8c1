#include "store/sql_tools.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// A local database made by an earlier version gets the indexes of the schema file when the
// program opens it, with the schema file's definitions, and keeps its rows.
class TestLocalSchema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshDatabaseNeedsNothing();
    void olderDatabaseGetsTheListIndex_data();
    void olderDatabaseGetsTheListIndex();
    void failedUpgradeLeavesTheDatabaseUsable();

private:
    // The indexes of fiche as "name seq column collation", in order.
    static QStringList ficheIndexes();

    QStringList schemaIndexes; // as the schema file makes them
};

QStringList TestLocalSchema::ficheIndexes()
{
    QSqlQuery query(TestDbServer::adminDatabase());
    query.prepare(QStringLiteral("SELECT index_name, seq_in_index, column_name, collation, non_unique"
                                 " FROM information_schema.statistics WHERE table_schema = :db"
                                 " AND table_name = 'fiche' ORDER BY index_name, seq_in_index"));
    query.bindValue(QStringLiteral(":db"), TestDbServer::localDatabaseName());
    if (!query.exec())
        qWarning() << query.lastError().text();
    QStringList indexes;
    while (query.next())
        indexes << QStringList { query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
            query.value(3).toString(), query.value(4).toString() }
                       .join(QLatin1Char(' '));
    return indexes;
}

void TestLocalSchema::initTestCase()
{
    QVERIFY(TestDbServer::start());
    QVERIFY(TestDbServer::resetLocal());
    schemaIndexes = ficheIndexes();
    QVERIFY(schemaIndexes.contains(QStringLiteral("idx_fiche_list 1 date_modif D 1")));
    QVERIFY(schemaIndexes.contains(QStringLiteral("idx_fiche_list 8 send A 1")));
}

void TestLocalSchema::init()
{
    QVERIFY(TestDbServer::resetLocal());
}

void TestLocalSchema::cleanup()
{
    // Whatever a test left, the next one starts from the schema file's indexes.
    if (ficheIndexes() != schemaIndexes)
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TABLE fiche;\n")
            + TestDbServer::sqlFile(QStringLiteral("local_schema.sql"))
                  .section(QStringLiteral("CREATE TABLE societe"), 0, 0)));
}

void TestLocalSchema::freshDatabaseNeedsNothing()
{
    LogCapture log;
    SQL_tools sql;
    QVERIFY(sql.isLocalOpen());
    QVERIFY(sql.upgradeLocalSchema());
    QCOMPARE(ficheIndexes(), schemaIndexes);
    QVERIFY(!log.contains(QStringLiteral("Local schema upgraded")));
}

void TestLocalSchema::olderDatabaseGetsTheListIndex_data()
{
    QTest::addColumn<QString>("older");
    // The list's order index of the first databases, which the list index replaces.
    QTest::newRow("order index only") << QStringLiteral(
        "ALTER TABLE fiche DROP INDEX idx_fiche_list, ADD INDEX idx_fiche_list_order (date_modif DESC, idFiche ASC)");
    QTest::newRow("no list index at all") << QStringLiteral("ALTER TABLE fiche DROP INDEX idx_fiche_list");
}

void TestLocalSchema::olderDatabaseGetsTheListIndex()
{
    QFETCH(QString, older);
    QVERIFY(TestDbServer::execLocal(older));
    QVERIFY(TestDbServer::execLocal(QStringLiteral(
        "INSERT INTO fiche (idUser, avancement, nom, date_modif) VALUES (3, 0, 'Dupont', '2024-01-02 10:00:00'),"
        " (3, 4, 'Martin', '2024-01-03 10:00:00'), (3, 0, 'Petit', '2024-01-02 10:00:00')")));
    QVERIFY(ficheIndexes() != schemaIndexes);

    LogCapture log;
    {
        SQL_tools sql; // opening the database upgrades it
        QVERIFY(sql.isLocalOpen());
        QCOMPARE(ficheIndexes(), schemaIndexes);
        QVERIFY(log.contains(QStringLiteral("Local schema upgraded")));

        // The rows are all there and listed as before.
        QSqlQuery page = sql.getFicheList(3, QString(), 0, 0, 0, 200);
        QStringList names;
        while (page.next())
            names << page.value(2).toString();
        QCOMPARE(names, (QStringList { QStringLiteral("Martin"), QStringLiteral("Dupont"), QStringLiteral("Petit") }));
        const FicheCounts counts = sql.countFiches(3, 0);
        QCOMPARE(counts.enCours, 2u);
        QCOMPARE(counts.terminees, 1u);
    }

    // Once done, opening it again changes nothing.
    log.clear();
    SQL_tools reopened;
    QVERIFY(reopened.upgradeLocalSchema());
    QCOMPARE(ficheIndexes(), schemaIndexes);
    QVERIFY(!log.contains(QStringLiteral("Local schema upgraded")));
}

void TestLocalSchema::failedUpgradeLeavesTheDatabaseUsable()
{
    // A column of the index missing: the index cannot be made.
    QVERIFY(TestDbServer::execLocal(
        QStringLiteral("ALTER TABLE fiche DROP INDEX idx_fiche_list, RENAME COLUMN send TO send_x")));
    QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO fiche (idUser, avancement) VALUES (3, 0)")));
    LogCapture log;
    SQL_tools sql;
    QVERIFY(sql.isLocalOpen());
    QVERIFY(!sql.upgradeLocalSchema());
    QVERIFY(log.contains(QStringLiteral("send")));
    QCOMPARE(sql.countFiches(3, 0).enCours, 1u);
    QVERIFY(TestDbServer::execLocal(QStringLiteral("ALTER TABLE fiche RENAME COLUMN send_x TO send")));
}

QTEST_MAIN(TestLocalSchema)
#include "tst_localschema.moc"
