/*
 * Exercises the database layer against a running test server: the schemas, the program's own local
 * and cloud connections, and the short-lived connections that worker tasks open. Settings and the
 * local database are renewed before each test; a test then adjusts what it needs, builds an
 * SQL_tools object and checks results, log lines and the list of open Qt connections. The order
 * matters where a setting decides how a connection is made, since it has to be stored before that
 * connection is opened. Cloud tests first create a company account with freshCloudCompany(), and
 * the network tests replace the remote side with small local listeners.
 */
#include "core/constants.h"
#include "store/dbsettings.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"
#include "store/taskconnection.h"
#include "tests/support/timebounds.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/logcapture.h"
#include "tests/support/socketpaths.h"
#include "tests/support/testdbserver.h"
#include "tests/support/testhome.h"
#include "tests/support/testhttpserver.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlError>
#include <QSqlField>
#include <QTcpServer>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace
{
const QString CompanyLogin = QStringLiteral("0cabinet-test");
// Holds a quote and a backslash, so code that puts it into a statement or into connection options
// without escaping breaks.
const QString CompanyCredential = QStringLiteral("s3cret'\\pass");

// Several tests redirect ports, passwords or addresses this way. sync() writes the value out at
// once, and init() applies the server's settings again before the next test.
void setSetting(const QString& key, const QVariant& value)
{
    QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
    settings.setValue(key, value);
    settings.sync();
}

// Keeps the order of the record, so an index in the result is the column position that whole-row
// reads use.
QStringList columnNames(const QSqlRecord& record)
{
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

// An empty cloud database with one company account, used by sql.
bool freshCloudCompany(SQL_tools& sql)
{
    // The account is created after the reset, and sql receives the matching login and credential.
    // Nothing is opened here: the caller still has to call openCloud().
    if (!TestDbServer::resetCloud() || !TestDbServer::addCloudAccount(CompanyLogin, CompanyCredential))
        return false;
    sql.setLogin(CompanyLogin);
    sql.setCredential(CompanyCredential);
    return true;
}

QByteArray randomBytes(int size)
{
    // Rounds the size up to whole 32-bit words: 5 bytes need 2 words, of which 5 of the 8 bytes
    // are copied. The fixed seed gives the same bytes in each run, so a failure can be repeated.
    QVector<quint32> words((size + 3) / 4);
    QRandomGenerator(42).fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.constData()), size);
}
} // namespace

// The tests build their own SQL_tools objects as locals. Its connections carry the fixed names
// "local" and "cloud", so an object should be gone before another one is made; where a test needs
// two in turn, an inner block ends the first.
class TestSqlTools : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_socketBase;

private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }

    void init()
    {
        // Comes first because a previous test may have left another port, password or address in
        // the settings.
        TestDbServer::applySettings();
        QVERIFY(TestDbServer::resetLocal());
    }

    // Guards the other tests: they write settings and let the program work under its documents
    // folder, so both must lie below the temporary home and not in the account of whoever runs
    // them.
    void testHomeIsTemporary()
    {
        QVERIFY(!TestHome::path().isEmpty());
        QCOMPARE(qEnvironmentVariable("HOME"), TestHome::path());
        const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
        QVERIFY(!docs.isEmpty());
        QVERIFY(docs.first().startsWith(TestHome::path()));
        QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        QVERIFY(settings.fileName().startsWith(TestHome::path()));
    }

    void schemasLoad_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QStringList>("tables");
        // The whole list of tables is compared, so an additional table fails the test just as a
        // missing one does.
        QTest::newRow("local") << false << QStringList { "contact", "fiche", "societe", "societeData", "utilisateur" };
        QTest::newRow("cloud") << true
                               << QStringList { "Logiciel_version", "changelog", "collaboration", "commandes", "fiche",
                                      "installLog", "kelvoranteToLogin", "log", "notification", "shadeGuides",
                                      "societe", "societeData", "utilisateur" };
    }

    void schemasLoad()
    {
        QFETCH(bool, cloud);
        QFETCH(QStringList, tables);
        // init() has already reset the local database, so just the cloud one needs it here.
        if (cloud)
            QVERIFY(TestDbServer::resetCloud());
        QSqlQuery q(TestDbServer::adminDatabase());
        QVERIFY(q.prepare("SELECT table_name FROM information_schema.tables WHERE table_schema = :db "
                          "ORDER BY table_name"));
        q.bindValue(":db", cloud ? TestDbServer::cloudDatabaseName() : TestDbServer::localDatabaseName());
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QStringList found;
        while (q.next())
            found << q.value(0).toString();
        // Both lists are sorted again here because the server orders names by its collation, while
        // QString compares code units and puts the capital of "Logiciel_version" before all
        // lower-case names.
        std::sort(tables.begin(), tables.end());
        std::sort(found.begin(), found.end());
        QCOMPARE(found, tables);
    }

    // Whole rows are read by position: the positions of each table's columns.
    void columnPositions_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns"); // "" = a position the program does not name

        // The place in the list is the position: nom is 13, carte_dent 28, typeCommande 34 and
        // isIntensityLambdas 37, as ficheRowByPosition() reads them. Note that idCloudUser2 comes
        // before idCloudUser1.
        QTest::newRow("local fiche") << false << "fiche"
                                     << QStringList { "idFiche", "idCloudFiche", "send", "idUser", "idCloudUser2",
                                            "idCloudUser1", "nom_societe1", "nom_societe2", "idCloudSociete",
                                            "idCloudSociete2", "date_creation", "date_modif", "dateDeliver", "nom",
                                            "prenom", "avancement", "id_dent", "exigence", "exigenceTrans",
                                            "note_commande", "note_realisation", "sexe_age", "listeDents",
                                            "typeContour", "typeMoignon", "couleurMoignon", "photo_dent",
                                            "photo_prothese", "carte_dent", "matrice_calibration", "contexte1",
                                            "contexte2", "contexte3", "contexte4", "typeCommande", "version",
                                            "VARCHAR1", "isIntensityLambdas" };
        QTest::newRow("local societe") << false << "societe"
                                       << QStringList { "idSociete", "nom", "complement_nom", "adresse", "code_postal",
                                              "ville", "date", "nb_util", "telephone", "idCloud", "cloudCredential",
                                              "derniere_modification", "login", "type", "marketURL", "data_varChar1",
                                              "data_varChar2", "data_int", "description", "rawAdresseData", "pays",
                                              "lat", "lon", "idPlace", "version" };
        QTest::newRow("local utilisateur")
            << false << "utilisateur"
            << QStringList { "idUtilisateur", "nom", "prenom", "date", "telephone", "idCloud", "idSociete",
                   "derniere_modification", "mail", "mailMdp", "mailServer", "mailType", "teintier", "defShade" };
        QTest::newRow("local contact") << false << "contact"
                                       << QStringList { "IdContact", "IdUser", "contactIdCloud", "contactName",
                                              "contactCplName", "contactZip", "contactCity", "contactPhone", "email",
                                              "contactDateLastUse", "adresse" };
        QTest::newRow("local societeData") << false << "societeData" << QStringList { "idSociete", "preferences" };

        // Cloud and local tables of the same name do not share positions: description is at 18 in
        // the local societe and at 15 in this one, so an index cannot be carried from one to the
        // other.
        QTest::newRow("cloud societe") << true << "societe"
                                       << QStringList { "idSocieteCloud", "nom", "complement_nom", "adresse",
                                              "code_postal", "ville", "date_inscription", "", "telephone", "",
                                              "derniere_modification", "", "type", "marketURL", "", "description",
                                              "rawAdresseData", "pays", "lat", "lon", "idPlace" };
        QTest::newRow("cloud utilisateur") << true << "utilisateur"
                                           << QStringList { "idUtilisateurCloud", "nom", "prenom", "date_inscription",
                                                  "telephone", "", "", "derniere_modification" };
        // Shifted by one against the local table from the calibration matrix on:
        // matrice_calibration is at 28 here and 29 there, typeCommande at 33 against 34.
        QTest::newRow("cloud fiche") << true << "fiche"
                                     << QStringList { "idFicheCloud", "", "send", "idUser", "idCloudUser2",
                                            "idCloudUser1", "nom_societe1", "nom_societe2", "idCloudSociete",
                                            "idCloudSociete2", "date_creation", "date_modif", "dateDeliver", "nom",
                                            "prenom", "avancement", "id_dent", "exigence", "exigenceTrans",
                                            "note_commande", "note_realisation", "sexe_age", "listeDents",
                                            "typeContour", "TypeMoignon", "couleurMoignon", "", "",
                                            "matrice_calibration", "", "", "", "", "typeCommande", "version" };
    }

    // Takes the column list from the program's own connections and compares it with the expected
    // names, position by position.
    void columnPositions()
    {
        QFETCH(bool, cloud);
        QFETCH(QString, table);
        QFETCH(QStringList, columns);

        SQL_tools sql;
        QSqlRecord record;
        if (cloud) {
            QVERIFY(freshCloudCompany(sql));
            QVERIFY(sql.openCloud());
            QSqlQuery q(sql.cloudDatabase());
            // LIMIT 0 fetches no row, yet the result still describes its columns in table order,
            // so an empty table is enough.
            QVERIFY(SQL_tools::execPrepared(q, QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(table)));
            record = q.record();
        } else {
            QSqlQuery q(sql.localDatabase());
            QVERIFY(SQL_tools::execPrepared(q, QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(table)));
            record = q.record();
        }
        const QStringList found = columnNames(record);
        // Checked before the loop, which indexes found by the positions of columns.
        QVERIFY2(found.size() >= columns.size(), qPrintable(found.join(',')));
        // The local tables must match in length too. A cloud table may have more columns after the
        // last one listed, because reads by position do not reach them.
        if (!cloud)
            QCOMPARE(found.size(), columns.size());
        // Empty names are skipped, and case is ignored as the server does for column names: the
        // cloud's TypeMoignon and the local typeMoignon differ in case alone.
        for (int i = 0; i < columns.size(); ++i) {
            if (!columns[i].isEmpty())
                QVERIFY2(found[i].compare(columns[i], Qt::CaseInsensitive) == 0,
                    qPrintable(QStringLiteral("position %1: %2, expected %3").arg(i).arg(found[i], columns[i])));
        }
        // The program's cloud connection stays open until it is closed explicitly.
        if (cloud)
            sql.closeCloud();
    }

    // These columns are fetched by name, so their order is free and additional columns do no harm;
    // only a missing or renamed one breaks the program.
    void cloudColumnsReadByName_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("societe") << "societe"
                                 << QStringList { "login", "nb_util", "derniere_connection", "version", "mail",
                                        "rank" };
        QTest::newRow("utilisateur") << "utilisateur"
                                     << QStringList { "idSocieteCloud", "derniere_connection", "mail", "mailServer",
                                            "mailType" };
        QTest::newRow("fiche") << "fiche"
                               << QStringList { "idFiche", "VARCHAR1", "isIntensityLambdas", "photo_dent", "carte_dent",
                                      "contexte1", "contexte2", "contexte3", "contexte4" };
        QTest::newRow("commandes") << "commandes" << QStringList { "dateRealisation", "etat", "idCloudFiche" };
        QTest::newRow("collaboration") << "collaboration" << QStringList { "loginPraticien", "loginProthesiste" };
        QTest::newRow("shadeGuides") << "shadeGuides"
                                     << QStringList { "idShadeGuide", "version", "nom", "date", "data" };
        QTest::newRow("Logiciel_version")
            << "Logiciel_version"
            << QStringList { "idVersion", "numero_version", "critical", "url_site_aide", "nom_fichier" };
        QTest::newRow("changelog") << "changelog"
                                   << QStringList { "idChangelog", "content", "version", "dateCreation", "lang" };
        QTest::newRow("notification") << "notification"
                                      << QStringList { "idNotification", "type", "creationDate", "message", "url",
                                             "lang" };
        QTest::newRow("log") << "log" << QStringList { "errorNumber", "type", "description", "data" };
        QTest::newRow("installLog") << "installLog"
                                    << QStringList { "login", "installType", "installDatetime", "compileTime",
                                           "commercialVersion", "internalVersion", "aditionalInformation" };
        QTest::newRow("kelvoranteToLogin")
            << "kelvoranteToLogin" << QStringList { "id", "login", "kvSerialNumber", "kvEmbeddedVersion" };
    }

    void cloudColumnsReadByName()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QVERIFY(TestDbServer::resetCloud());
        QSqlQuery q(TestDbServer::adminDatabase());
        // The administrator's connection has no fixed schema to rely on here, so the cloud schema
        // is written in front of the table name.
        QVERIFY(
            q.exec(QStringLiteral("SELECT * FROM `%1`.`%2` LIMIT 0").arg(TestDbServer::cloudDatabaseName(), table)));
        const QSqlRecord record = q.record();
        for (const QString& c : columns)
            QVERIFY2(record.indexOf(c) >= 0, qPrintable(c));
    }

    // A whole case row written by name reads back by position.
    void ficheRowByPosition()
    {
        SQL_tools sql;
        QSqlQuery insert(sql.localDatabase());
        // Covers the kinds of value a case row mixes: accented text, unsigned and negative
        // numbers, bytes with a zero in front, a decimal version and a date with time. Columns
        // left out of the statement show their defaults below.
        QVERIFY(SQL_tools::execPrepared(insert,
            QStringLiteral("INSERT INTO fiche (idCloudFiche, nom, prenom, avancement, exigenceTrans, typeCommande, "
                           "version, VARCHAR1, isIntensityLambdas, date_creation) VALUES (:idCloudFiche, :nom, "
                           ":prenom, :avancement, :exigenceTrans, :typeCommande, :version, :VARCHAR1, :isIntensity, "
                           ":date_creation)"),
            { { ":idCloudFiche", 77u }, { ":nom", QStringLiteral("Élodie") }, { ":prenom", "Zoé" },
                { ":avancement", 2u }, { ":exigenceTrans", -3 }, { ":typeCommande", QByteArray("\x00\x01order", 7) },
                { ":version", SQL_tools::versionValue(1.201f) }, { ":VARCHAR1", "numBonCommande:12" },
                { ":isIntensity", 1 }, { ":date_creation", QDateTime(QDate(2021, 3, 31), QTime(8, 58, 5)) } }));
        const QVariant id = insert.lastInsertId();
        // The table is new after init(), so its automatic numbering starts at 1.
        QCOMPARE(id.toUInt(), 1u);

        QSqlQuery q(sql.localDatabase());
        QVERIFY(SQL_tools::execPrepared(
            q, QStringLiteral("SELECT * FROM fiche WHERE idFiche = :idFiche"), { { ":idFiche", id.toUInt() } }));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toUInt(), 1u);
        QCOMPARE(q.value(1).toUInt(), 77u);
        QCOMPARE(q.value(2).toUInt(), 0u); // defaults to 0
        QCOMPARE(q.value(9).toUInt(), 0u);
        QCOMPARE(q.value(10).toDateTime(), QDateTime(QDate(2021, 3, 31), QTime(8, 58, 5)));
        QCOMPARE(q.value(13).toString(), QStringLiteral("Élodie"));
        QCOMPARE(q.value(14).toString(), QStringLiteral("Zoé"));
        QCOMPARE(q.value(15).toUInt(), 2u);
        QCOMPARE(q.value(18).toInt(), -3);
        // The explicit length of 7 keeps the leading zero byte: built from the bare literal, the
        // array would end at that byte and be empty.
        QCOMPARE(q.value(34).toByteArray(), QByteArray("\x00\x01order", 7));
        // The float went in through versionValue(), which is why the column gives back 1.201 as a
        // double and not the nearest float widened.
        QCOMPARE(q.value(35).toDouble(), 1.201);
        QCOMPARE(q.value(36).toString(), QStringLiteral("numBonCommande:12"));
        QCOMPARE(q.value(37).toInt(), 1);
        QVERIFY(q.value(12).isNull()); // left out: NULL
    }

    // The new id comes from the query that did the insert. The server keeps that number per
    // connection, so an insert made by another session cannot slip in between.
    void newIdsFromLastInsertId()
    {
        SQL_tools sql;
        for (uint expected = 1; expected <= 3; ++expected) {
            QSqlQuery q(sql.localDatabase());
            QVERIFY(SQL_tools::execPrepared(q,
                QStringLiteral("INSERT INTO contact (IdUser, contactName) "
                               "VALUES (:idUser, :name)"),
                { { ":idUser", 1u }, { ":name", "Labo" } }));
            QCOMPARE(q.lastInsertId().toUInt(), expected);
        }
    }

    // One row for each column under test; blobRoundTrip() puts the name into both the INSERT and
    // the read.
    void blobRoundTrip_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("carte_dent") << "carte_dent";
        QTest::newRow("photo_dent") << "photo_dent";
        QTest::newRow("contexte4") << "contexte4";
        QTest::newRow("matrice_calibration") << "matrice_calibration";
    }

    void blobRoundTrip()
    {
        QFETCH(QString, column);
        // Two mebibytes go well past the 65,535 bytes of a plain BLOB, and random content includes
        // zero bytes, quotes and backslashes that text handling would damage.
        const QByteArray blob = randomBytes(2 * 1024 * 1024);
        SQL_tools sql;
        QSqlQuery insert(sql.localDatabase());
        QVERIFY(SQL_tools::execPrepared(
            insert, QStringLiteral("INSERT INTO fiche (%1) VALUES (:blob)").arg(column), { { ":blob", blob } }));
        QSqlQuery q(sql.localDatabase());
        QVERIFY(SQL_tools::execPrepared(
            q, QStringLiteral("SELECT * FROM fiche WHERE idFiche = :id"), { { ":id", insert.lastInsertId() } }));
        QVERIFY(q.next());
        // The value is taken by name from the full row, so it travels together with all other
        // columns of the table.
        const QByteArray back = q.value(column).toByteArray();
        QCOMPARE(back.size(), blob.size());
        // The sizes were compared first for a readable failure; a plain QVERIFY then keeps two
        // mebibytes of data out of the message.
        QVERIFY(back == blob);
    }

    // Strict mode: an oversize value fails instead of being cut.
    void oversizeValueFails_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        // 16 * 1024 * 1024 + 1 is 16,777,217 bytes, two more than the 16,777,215 a MEDIUMBLOB can
        // hold.
        QTest::newRow("blob over 16 MB") << "carte_dent" << QVariant(QByteArray(16 * 1024 * 1024 + 1, 'x'));
        QTest::newRow("name over 255") << "nom" << QVariant(QString(256, QLatin1Char('n')));
        QTest::newRow("negative unsigned") << "avancement" << QVariant(-1);
    }

    void oversizeValueFails()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        SQL_tools sql;
        LogCapture log;
        QSqlQuery q(sql.localDatabase());
        const QString statement = QStringLiteral("INSERT INTO fiche (%1) VALUES (:value)").arg(column);
        QVERIFY(!SQL_tools::execPrepared(q, statement, { { ":value", value } }));
        QVERIFY(log.contains(statement)); // driver error and statement logged
        // A separate count confirms that the refused statement left no shortened row behind.
        QSqlQuery count(sql.localDatabase());
        QVERIFY(count.exec("SELECT COUNT(*) FROM fiche"));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 0);
    }

    void failedStatementLogsErrorAndStatement()
    {
        SQL_tools sql;
        LogCapture log;
        QSqlQuery q(sql.localDatabase());
        const QString statement = QStringLiteral("UPDATE nosuchtable SET a = :a");
        QVERIFY(!SQL_tools::execPrepared(q, statement, { { ":a", 1 } }));
        bool found = false;
        // A single message has to hold both parts, the server's error before the statement.
        // Searching the whole log would also accept two unrelated lines.
        for (const QString& m : log.messages())
            found = found
                || (m.contains(statement) && m.contains("nosuchtable") && m.indexOf("doesn't exist") >= 0
                    && m.indexOf("doesn't exist") < m.indexOf(statement));
        QVERIFY2(found, qPrintable(log.messages().join('\n')));
    }

    void localConnection()
    {
        SQL_tools sql;
        QVERIFY(sql.isLocalOpen());
        QCOMPARE(sql.localParams().host, QStringLiteral("localhost"));
        // The options are split at the semicolon and searched for one exact entry, so other
        // options may stand beside the socket.
        QVERIFY(sql.localParams()
                    .connectOptions.split(QLatin1Char(';'))
                    .contains(QStringLiteral("UNIX_SOCKET=") + TestDbServer::socketPath()));
        QCOMPARE(sql.localParams().user, QStringLiteral("OrvelTane"));
        QCOMPARE(sql.localParams().database, QStringLiteral("orvel_tane"));
    }

    // The port setting and KV_LOCAL_DB_PORT of older versions are still read,
    // but the local connections go through the socket: a listener on that
    // port gets nothing, from the program's connection or a task's.
    void localPortListenerGetsNothing_data()
    {
        QTest::addColumn<bool>("fromEnvironment");
        QTest::newRow("setting") << false;
        QTest::newRow("environment") << true;
    }

    void localPortListenerGetsNothing()
    {
        QFETCH(bool, fromEnvironment);
        QTcpServer listener;
        // Port 0 lets the system choose a free port, which avoids a clash with whatever else is
        // running.
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        if (fromEnvironment)
            qputenv(DbSettings::EnvLocalPort, QByteArray::number(listener.serverPort()));
        else
            setSetting(DbSettings::KeyLocalPort, listener.serverPort());
        // Shows that the value really is read; otherwise an idle listener would prove nothing.
        QCOMPARE(DbSettings::localPort(), int(listener.serverPort()));
        {
            SQL_tools sql;
            QVERIFY(sql.isLocalOpen());
            const DbConnectionParams params = sql.localParams();
            // The task writes on its own connection and the program's connection then reads the
            // row, so both must have reached the same server. result() waits for the task before
            // the query runs.
            QVERIFY(QtConcurrent::run([params] {
                const StatementRunner db(params, TaskConnection::localName(3));
                return db.exec(QStringLiteral("INSERT INTO utilisateur (nom) VALUES ('Socket')"), {});
            }).result());
            QSqlQuery q(sql.localDatabase());
            QVERIFY(q.exec("SELECT nom FROM utilisateur") && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("Socket"));
        }
        // The variable belongs to the process and would otherwise still be set for later tests.
        qunsetenv(DbSettings::EnvLocalPort);
        // Waits briefly for a connection that is still on its way before concluding that none
        // came.
        QVERIFY(!listener.waitForNewConnection(50));
        QVERIFY(!listener.hasPendingConnections());
    }

    // A socket path the driver would not reach whole (cut to a socket
    // address, split at ";" or its blanks simplified) leads to another
    // socket: nothing opens, nothing reaches that socket. A path it takes is
    // reached at that very socket.
    void socketPathRefusedOpensNothing_data()
    {
        // A member and not a local, because this function returns before its rows are run and the
        // folders below it must still exist by then.
        m_socketBase = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/kvsock-XXXXXX"));
        QVERIFY(m_socketBase->isValid());
        SocketPaths::addFolderRows(m_socketBase->path());
    }

    void socketPathRefusedOpensNothing()
    {
        QFETCH(QString, folder);
        QFETCH(int, problem);
        QVERIFY(!folder.isEmpty());
        const QString socket = folder + QStringLiteral("/run/mysql.sock");
        QCOMPARE(int(DbSettings::socketPathProblem(socket)), problem);
        QVERIFY(SocketPaths::makeFolders(folder));
        // Splits the rows in two: for a path that is accepted the listener sits at that very path,
        // for a refused one at the place a cut or altered path would lead to.
        const bool taken = problem == int(DbSettings::SocketPathProblem::None);
        CountingSocketListener listener(taken ? socket : SocketPaths::pathTheDriverReaches(socket));
        QVERIFY(listener.isListening());
        QVERIFY(DbSettings::socketPathFits(TestDbServer::socketPath()));
        DbSettings::useLocalSocket(socket);
        // Runs on each way out, including a failing check, so later tests do not inherit this
        // socket path.
        const auto back = qScopeGuard([] { DbSettings::useLocalSocket(TestDbServer::socketPath()); });
        LogCapture log;
        {
            SQL_tools sql;
            // False even for an accepted path, because the listener is not a database server and
            // no session can be set up with it.
            QVERIFY(!sql.isLocalOpen());
            // A refused path is marked by parameters without a user, and such parameters open
            // nothing, so tasks given a copy of them are stopped as well.
            QCOMPARE(sql.localParams().user.isEmpty(), !taken);
            TaskConnection task(sql.localParams(), TaskConnection::localName(4));
            QVERIFY(!task.isOpen());
        }
        if (taken) {
            // Reaching the listener at least once shows that the driver used the path unchanged.
            QVERIFY(listener.count() > 0);
        } else {
            QCOMPARE(listener.count(), 0);
            QVERIFY(log.contains(problem == int(DbSettings::SocketPathProblem::TooLong)
                    ? QStringLiteral("socket path is too long")
                    : QStringLiteral("socket path holds")));
        }
    }

    void localWrongPasswordFails()
    {
        // Stored before SQL_tools is built, because the local connection is opened with the
        // password found at that moment.
        setSetting(DbSettings::KeyLocalPassword, "not-the-password");
        SQL_tools sql;
        QVERIFY(!sql.isLocalOpen());
    }

    void isLocalOpenReopensAfterDrop()
    {
        SQL_tools sql;
        QVERIFY(sql.isLocalOpen());
        // The server drops the program's session.
        QSqlQuery find(TestDbServer::adminDatabase());
        // The session is found by its account name, so the administrator's own connection is not
        // the one that gets killed.
        QVERIFY(find.exec("SELECT id FROM information_schema.processlist WHERE user = 'OrvelTane'"));
        QVERIFY(find.next());
        QSqlQuery kill(TestDbServer::adminDatabase());
        QVERIFY(kill.exec(QStringLiteral("KILL %1").arg(find.value(0).toLongLong())));
        // The server ended the session without the client asking for it. isLocalOpen() therefore
        // has to do more than report a flag: it must notice the loss and connect again.
        QVERIFY(sql.isLocalOpen());
        QSqlQuery q(sql.localDatabase());
        QVERIFY(q.exec("SELECT 1"));
    }

    void accountsAreSeparate()
    {
        SQL_tools sql;
        QVERIFY(freshCloudCompany(sql));
        {
            // The inner blocks end the queries early; in the second case the query is destroyed
            // before closeCloud() ends its connection.
            QSqlQuery q(sql.localDatabase());
            QVERIFY(!q.exec(QStringLiteral("SELECT * FROM `%1`.societe").arg(TestDbServer::cloudDatabaseName())));
        }
        QVERIFY(sql.openCloud());
        {
            QSqlQuery q(sql.cloudDatabase());
            QVERIFY(!q.exec(QStringLiteral("SELECT * FROM `%1`.fiche").arg(TestDbServer::localDatabaseName())));
            // Reading its own table works, so the refusal just above comes from missing rights and
            // not from a broken connection.
            QVERIFY(q.exec("SELECT * FROM fiche"));
        }
        sql.closeCloud();
    }

    void noAccountNoConnection_data()
    {
        QTest::addColumn<QString>("user");
        QTest::newRow("empty user") << "";
        QTest::newRow("root over TCP") << "root";
    }

    void noAccountNoConnection()
    {
        QFETCH(QString, user);
        // Starts from parameters that do work and changes the route and the account, so the
        // failure can be put down to those.
        DbConnectionParams params = TestDbServer::localParams();
        // Over TCP: the administrator has no account there.
        params.host = QStringLiteral("127.0.0.1");
        params.port = TestDbServer::port();
        // These options name the socket and have no place in a connection over TCP.
        params.connectOptions.clear();
        params.user = user;
        params.password.clear();
        TaskConnection conn(params, "noaccount");
        QVERIFY(!conn.isOpen());
    }

    void cloudLoginIsUnique()
    {
        SQL_tools sql;
        QVERIFY(freshCloudCompany(sql));
        QVERIFY(sql.openCloud());
        const QString insert = QStringLiteral("INSERT INTO societe (nom, login) VALUES (:nom, :login)");
        QSqlQuery first(sql.cloudDatabase());
        QVERIFY(SQL_tools::execPrepared(first, insert, { { ":nom", "A" }, { ":login", CompanyLogin } }));
        QSqlQuery second(sql.cloudDatabase());
        // Same login, other name: the unique login makes the server refuse the second company. The
        // test further down finds a single row as a result.
        QVERIFY(!SQL_tools::execPrepared(second, insert, { { ":nom", "B" }, { ":login", CompanyLogin } }));
        // Right after registration nb_util and mail hold the defaults.
        QSqlQuery q(sql.cloudDatabase());
        QVERIFY(SQL_tools::execPrepared(
            q, "SELECT nb_util, mail FROM societe WHERE login = :login", { { ":login", CompanyLogin } }));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(q.value(1).toString(), QString());
        QVERIFY(!q.next());
        sql.closeCloud();
    }

    void openCloudAndClose()
    {
        SQL_tools sql;
        QVERIFY(freshCloudCompany(sql));
        QCOMPARE(sql.getLogin(), CompanyLogin);
        QCOMPARE(sql.getCredential(), CompanyCredential);
        LogCapture log;
        QVERIFY(!sql.isCloudOpen());
        QVERIFY(sql.openCloud());
        QVERIFY(sql.isCloudOpen());
        // Each real opening logs one line, so this count tells a new connection from one that was
        // merely reused.
        QCOMPARE(log.count("-> db : Cloud on"), 1);
        // Already open: true, no new connection, nothing logged.
        QVERIFY(sql.openCloudConnection());
        QCOMPARE(log.count("-> db : Cloud on"), 1);
        sql.closeCloud();
        QVERIFY(!sql.isCloudOpen());
        QCOMPARE(log.count("-> db : Cloud off"), 1);
        // Closing a closed connection still logs.
        sql.closeCloud();
        QCOMPARE(log.count("-> db : Cloud off"), 2);
    }

    // The first three rows fail on the account and the last on the network; the caller sees the
    // same false and the same log line for all of them.
    void openCloudFailures_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("credential");
        QTest::addColumn<bool>("refusedPort");
        QTest::newRow("wrong password") << CompanyLogin << "wrong" << false;
        QTest::newRow("unknown login") << "1unknown" << CompanyCredential << false;
        QTest::newRow("no login yet") << ""
                                      << "" << false;
        QTest::newRow("server unreachable") << CompanyLogin << CompanyCredential << true;
    }

    void openCloudFailures()
    {
        QFETCH(QString, login);
        QFETCH(QString, credential);
        QFETCH(bool, refusedPort);
        QVERIFY(TestDbServer::resetCloud());
        QVERIFY(TestDbServer::addCloudAccount(CompanyLogin, CompanyCredential));
        // Only the port changes: login and credential stay correct, so the refused connection is
        // the sole cause of failure.
        if (refusedPort)
            setSetting(DbSettings::KeyCloudPort, TestHttpServer::refusedUrl().port());
        SQL_tools sql;
        sql.setLogin(login);
        sql.setCredential(credential);
        LogCapture log;
        QVERIFY(!sql.openCloud());
        QVERIFY(!sql.isCloudOpen());
        QVERIFY(log.contains("-> db : Cloud failed to open"));
        // Each line contains the empty string, so for the row without a credential a control
        // character that no message holds is searched instead.
        QVERIFY(!log.contains(credential.isEmpty() ? QStringLiteral("\x01") : credential));
        // getCloudDate: null date, cloud left closed.
        QVERIFY(sql.getCloudDate().isNull());
        QVERIFY(!sql.isCloudOpen());
    }

    // The account's password equals the setting and differs from the credential given to sql, so
    // the connection can open only if the setting takes precedence.
    void cloudPasswordSetting()
    {
        QVERIFY(TestDbServer::resetCloud());
        QVERIFY(TestDbServer::addCloudAccount(CompanyLogin, "from-setting"));
        setSetting(DbSettings::KeyCloudPassword, "from-setting");
        SQL_tools sql;
        sql.setLogin(CompanyLogin);
        sql.setCredential(CompanyCredential);
        QVERIFY(sql.openCloud());
        sql.closeCloud();
    }

    void cloudHostFollowsBuildLabel()
    {
        // Names ending in .invalid are reserved and never resolve, so nothing is contacted even if
        // one of them were used.
        setSetting(DbSettings::KeyCloudHostProduction, "prod.invalid");
        setSetting(DbSettings::KeyCloudHostOther, "other.invalid");
        QCOMPARE(DbSettings::cloudHost("norva-production-01"), QStringLiteral("prod.invalid"));
        QCOMPARE(DbSettings::cloudHost("norva-dev"), QStringLiteral("other.invalid"));
        SQL_tools sql;
        // The object uses the label of the running build, which selects the production host here.
        QCOMPARE(sql.getCloudHost(), QStringLiteral("prod.invalid"));
        QCOMPARE(sql.getCloudDatabaseName(), TestDbServer::cloudDatabaseName());
        QCOMPARE(sql.getCloudPort(), TestDbServer::port());
    }

    void settingDefaults()
    {
        TestHome::clearSettings();
        // The variable is a second source for the port, so clearing the settings alone would not
        // bring the default out.
        qunsetenv(DbSettings::EnvLocalPort);
        QCOMPARE(DbSettings::localPort(), 30569);
        // An empty path drops the socket chosen for the tests and brings back the one under the
        // documents folder.
        DbSettings::useLocalSocket(QString());
        QCOMPARE(DbSettings::localSocket(), DocumentsBaseDir() + QStringLiteral("BDD/run/mysql.sock"));
        QCOMPARE(DbSettings::cloudPort(), 3306);
        QCOMPARE(DbSettings::cloudSchema(), QStringLiteral("orvel_tane"));
        // With no setting stored, the company's login and credential are themselves the cloud
        // account.
        QCOMPARE(DbSettings::cloudUser("0abc"), QStringLiteral("0abc"));
        QCOMPARE(DbSettings::cloudPassword("cred"), QStringLiteral("cred"));
        // No built-in local password: each installation makes its own.
        QVERIFY(DbSettings::localPassword().isEmpty());
        QVERIFY(DbSettings::connectivityTestUrl().isValid());
    }

    void getCloudDate()
    {
        SQL_tools sql;
        QVERIFY(freshCloudCompany(sql));
        const QDate before = QDate::currentDate();
        const QDate date = sql.getCloudDate();
        // Midnight may pass between the two readings, so the day before the call and the day after
        // it are both accepted.
        QVERIFY(date == before || date == QDate::currentDate());
        // getCloudDate() opens the connection for its own use and closes it again.
        QVERIFY(!sql.isCloudOpen());
    }

    void setVersion()
    {
        SQL_tools sql;
        // -1 stands for "no version known" until setVersion() is called.
        QCOMPARE(sql.getVersion(), -1.0f);
        QVERIFY(TestDbServer::execLocal("INSERT INTO societe (nom) VALUES ('Cabinet')"));
        sql.setVersion(1.201f);
        QCOMPARE(sql.getVersion(), 1.201f);
        QSqlQuery q(sql.localDatabase());
        // FLOOR gives the whole part of the stored number, 1 for 1.201, and shows that the server
        // treats it as a number.
        QVERIFY(q.exec("SELECT version, FLOOR(version) FROM societe"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 1.201);
        QCOMPARE(q.value(0).toFloat(), 1.201f);
        QCOMPARE(q.value(1).toInt(), 1);
    }

    void setVersionFailureKeepsVersion()
    {
        SQL_tools sql;
        QVERIFY(TestDbServer::execLocal("DROP TABLE societe"));
        LogCapture log;
        sql.setVersion(2.5f);
        // The value in memory changes even though the UPDATE failed, so getVersion() says nothing
        // about the row; the failure shows in the log alone.
        QCOMPARE(sql.getVersion(), 2.5f);
        QVERIFY(log.contains("UPDATE societe SET version = :KelvoranteVersion"));
    }

    void versionValue_data()
    {
        QTest::addColumn<float>("version");
        QTest::addColumn<double>("stored");
        QTest::newRow("1.201") << 1.201f << 1.201;
        QTest::newRow("-1") << -1.0f << -1.0;
        QTest::newRow("2.0") << 2.0f << 2.0;
        // Five decimals, the finest step that the DECIMAL(10,5) comparison below can tell apart.
        QTest::newRow("1.20001") << 1.20001f << 1.20001;
    }

    void versionValue()
    {
        QFETCH(float, version);
        QFETCH(double, stored);
        // 1.201f is really about 1.2009999752. Widened directly to double it would differ from
        // 1.201 by some 2.5e-8, far more than the tolerance QCOMPARE allows for doubles, so
        // versionValue() has to go through the short decimal.
        QCOMPARE(SQL_tools::versionValue(version).toDouble(), stored);
        // And through the server, compared with a decimal column.
        QSqlQuery q(TestDbServer::adminDatabase());
        QVERIFY(q.prepare("SELECT CAST(:v AS DECIMAL(10,5)) = CAST(:s AS DECIMAL(10,5))"));
        q.bindValue(":v", SQL_tools::versionValue(version));
        q.bindValue(":s", QString::number(stored, 'f', 5));
        QVERIFY(q.exec());
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    void checkInternet_data()
    {
        QTest::addColumn<int>("mode"); // 0 answers, 1 refuses, 2 silent, 3 hangs up, 4 answers 404
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("timedOut");
        QTest::newRow("answers") << 0 << true << false;
        QTest::newRow("refuses") << 1 << false << false;
        QTest::newRow("silent") << 2 << false << true;
        QTest::newRow("hangs up") << 3 << false << false;
        QTest::newRow("not found") << 4 << false << false;
    }

    void checkInternet()
    {
        QFETCH(int, mode);
        QFETCH(bool, expected);
        QFETCH(bool, timedOut);
        // Modes 0, 1 and 4 share an answering server: mode 4 changes its reply to 404, and in mode
        // 1 the program is pointed at a refused address so that this server is never asked.
        TestHttpServer server(mode == 2 ? TestHttpServer::Silent
                : mode == 3             ? TestHttpServer::Close
                                        : TestHttpServer::Answer);
        QVERIFY(server.listen());
        if (mode == 4)
            server.setReply(404, "missing");
        setSetting(DbSettings::KeyConnectivityTestUrl, mode == 1 ? TestHttpServer::refusedUrl() : server.url());

        SQL_tools sql;
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        const bool result = sql.checkInternet();
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(result, expected);
        // The state mirrors the result as 1 or -1, which allows it to be read later without
        // another request.
        QCOMPARE(sql.getConnectionState(), qint8(expected ? 1 : -1));
        QCOMPARE(log.contains("connection Error connection too long"), timedOut);
        if (timedOut) {
            // The silent server is given up after about three seconds. The lower bound shows that
            // the wait was real, and the upper one leaves room for a slow machine.
            QVERIFY2(elapsed >= 2900 && elapsed < 6000, qPrintable(QString::number(elapsed)));
        } else {
            // An answer or a refusal has to end the wait at once; a run that sat through the
            // time-out would pass 2500 ms.
            QVERIFY2(elapsed < 2500, qPrintable(QString::number(elapsed)));
            QVERIFY(log.contains(expected ? "connection OK" : "connection Error"));
        }
        // The refused mode never reaches this server, and one that hangs up may do so before it
        // has read a request, so those two are left out.
        if (mode == 0 || mode == 2 || mode == 4)
            QVERIFY(!server.requests().isEmpty());
        // A late reply of the aborted request must not change the result.
        QTest::qWait(50);
        QCOMPARE(sql.getConnectionState(), qint8(expected ? 1 : -1));
    }

    // Rows: the cloud's database answering, taking connections and never
    // answering, or refusing them; the web test answered or refused.
    void cloudCheck_data()
    {
        QTest::addColumn<int>("cloud"); // 0 answers, 1 silent, 2 refused
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("answered");
        QTest::newRow("cloud and web answer") << 0 << true << true;
        // Both parts have to succeed: a database that answers is not enough when the web test is
        // refused.
        QTest::newRow("cloud answers, web refused") << 0 << false << false;
        QTest::newRow("silent cloud, web answers") << 1 << true << false;
        QTest::newRow("refused cloud, web answers") << 2 << true << false;
    }

    // The check runs on the pool while the GUI thread answers, gives up after
    // its short time-out, and gates the GUI thread's cloud connection: refused
    // at once while the cloud is known silent.
    void cloudCheck()
    {
        QFETCH(int, cloud);
        QFETCH(bool, web);
        QFETCH(bool, answered);
        QTcpServer silent;
        if (cloud == 1) {
            // The system completes incoming connections for a listening socket although nobody
            // accepts them. The client is connected and then waits for a greeting that never
            // comes, which is different from a refusal.
            QVERIFY(silent.listen(QHostAddress::LocalHost));
            setSetting(DbSettings::KeyCloudPort, silent.serverPort());
        } else if (cloud == 2) {
            setSetting(DbSettings::KeyCloudPort, TestHttpServer::refusedUrl().port());
        }
        TestHttpServer site;
        QVERIFY(site.listen());
        setSetting(DbSettings::KeyConnectivityTestUrl, web ? site.url() : TestHttpServer::refusedUrl());
        SQL_tools sql;
        QVERIFY(freshCloudCompany(sql));
        // Before the first check nothing is known about the cloud, which is a state of its own and
        // not the same as silent.
        QCOMPARE(sql.cloudState(), SQL_tools::CloudState::Unknown);

        GuiStallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        const bool result = sql.cloudAnswers(SQL_tools::CloudCheck::WithWebTest, 20000);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(result, answered);
        // The thread running this test has to keep turning during the check: no gap of a second,
        // even when the cloud itself takes several seconds to be given up.
        QVERIFY2(stalls.longest() < 1000, qPrintable(QString::number(stalls.longest())));
        QVERIFY2(elapsed < SQL_tools::CloudCheckTimeoutS * 1000 + 3000, qPrintable(QString::number(elapsed)));
        // The state describes the database alone. With the web test refused, the result is false
        // while the state is still Answers.
        QCOMPARE(sql.cloudState(), cloud == 0 ? SQL_tools::CloudState::Answers : SQL_tools::CloudState::Silent);
        QCOMPARE(sql.checkedCloudDate().isValid(), cloud == 0);

        clock.restart();
        // For a cloud found silent this returns false without a new attempt, which is why it can
        // be held to a prompt limit although a real attempt would run into the time-out.
        QCOMPARE(sql.openCloud(), cloud == 0);
        QVERIFY2(clock.elapsed() < TimeBounds::PromptMs, qPrintable(QString::number(clock.elapsed())));
        sql.closeCloud();
    }

    // A worker task reads on a connection of its own, removes it, and its rows
    // stay readable afterwards.
    void taskLeavesNoConnectionAndRowsStayReadable()
    {
        const QByteArray blob = randomBytes(300000);
        {
            // Ends the first SQL_tools, and with it the named connections, before the second one
            // is created.
            SQL_tools sql;
            QSqlQuery insert(sql.localDatabase());
            QVERIFY(SQL_tools::execPrepared(insert, "INSERT INTO fiche (nom, carte_dent) VALUES (:nom, :carte)",
                { { ":nom", "Durand" }, { ":carte", blob } }));
        }
        SQL_tools sql;
        // Plain parameters are copied into the task because a QSqlDatabase connection may be used
        // only in the thread that created it.
        const DbConnectionParams params = sql.localParams();
        const QString name = TaskConnection::localName(1);
        QCOMPARE(name, QStringLiteral("localtmp1"));
        bool ok = false;
        QFuture<SqlRows> future = QtConcurrent::run([params, name, &ok] {
            // Built inside the task, so the connection is opened, used and removed on the worker
            // thread.
            const StatementRunner db(params, name);
            return db.select("SELECT * FROM fiche WHERE idFiche = :idFiche", { { ":idFiche", 1u } }, &ok);
        });
        // Waits for the task, so the write to ok through the captured reference has finished
        // before ok is read.
        const SqlRows rows = future.result();
        QVERIFY(ok);
        QVERIFY(!QSqlDatabase::connectionNames().contains(name));
        QCOMPARE(rows.size(), 1);
        // All 38 columns came along, and the fixed positions 13 for nom and 28 for carte_dent
        // apply to task rows as well.
        QCOMPARE(rows[0].count(), 38);
        QCOMPARE(rows[0].value(13).toString(), QStringLiteral("Durand"));
        QVERIFY(rows[0].value(28).toByteArray() == blob);
        QCOMPARE(rows[0].value("nom").toString(), QStringLiteral("Durand"));
    }

    void taskConnectionFailure()
    {
        DbConnectionParams params = TestDbServer::localParams();
        params.password = "wrong";
        // Starts as true so that the check below proves the failing select wrote to it.
        bool ok = true;
        LogCapture log;
        QFuture<SqlRows> future = QtConcurrent::run([params, &ok] {
            const StatementRunner db(params, TaskConnection::cloudName(9));
            return db.select("SELECT 1", {}, &ok);
        });
        QVERIFY(future.result().isEmpty());
        QVERIFY(!ok);
        QVERIFY(log.contains("cloudtmp9"));
        // The failure is logged under the connection's name, while the password that was tried
        // stays out of the log.
        QVERIFY(!log.contains("wrong"));
        QVERIFY(!QSqlDatabase::connectionNames().contains("cloudtmp9"));
    }

    // Two tasks on the same case at once never share a connection.
    void taskConnectionNameInUse()
    {
        const DbConnectionParams params = TestDbServer::localParams();
        // Stays open while the task runs, so the name is taken when the second connection asks for
        // it. Adding a connection to Qt under a name in use would replace the existing one.
        TaskConnection first(params, TaskConnection::localName(5));
        QVERIFY(first.isOpen());
        QCOMPARE(first.name(), QStringLiteral("localtmp5"));
        QString secondName;
        bool secondOpen = false;
        QtConcurrent::run([params, &secondName, &secondOpen] {
            TaskConnection second(params, TaskConnection::localName(5));
            secondName = second.name();
            // Declared after the connection and therefore destroyed before it: Qt requires the
            // queries to be gone when a connection is removed.
            QSqlQuery q(second.database());
            secondOpen = second.isOpen() && q.exec("SELECT 1") && q.next();
        }).waitForFinished();
        QVERIFY(secondOpen);
        QVERIFY(secondName != first.name());
        QVERIFY(!QSqlDatabase::connectionNames().contains(secondName));
        // The end of the second connection removed its own name and left this one alone, and the
        // statement below shows that it still works.
        QVERIFY(QSqlDatabase::connectionNames().contains(first.name()));
        QSqlQuery q(first.database());
        QVERIFY(q.exec("SELECT 1"));
    }

    void cloudTaskConnection()
    {
        SQL_tools sql;
        QVERIFY(freshCloudCompany(sql));
        QVERIFY(TestDbServer::execCloud("INSERT INTO societe (nom, login) VALUES ('Labo', '1labo')"));
        const DbConnectionParams params = sql.cloudParams();
        // The parameters carry the company's login as user, so the task connects with the
        // company's account.
        QCOMPARE(params.user, CompanyLogin);
        bool ok = false;
        const SqlRows rows = QtConcurrent::run([params, &ok] {
            const StatementRunner cloud(params, TaskConnection::cloudName(3));
            return cloud.select("SELECT * FROM societe WHERE login = :login", { { ":login", "1labo" } }, &ok);
        }).result();
        QVERIFY(ok);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(1).toString(), QStringLiteral("Labo"));
        // The task used a connection of its own; the program's cloud connection was never opened
        // for it.
        QVERIFY(!sql.isCloudOpen());
    }

    void cloudStatementHelpers()
    {
        SQL_tools sql;
        QVERIFY(freshCloudCompany(sql));
        // In this form the runner opens the program's cloud connection for one statement and
        // closes it afterwards. insert() returns the new id, 1 in the freshly reset table.
        const quint32 id = StatementRunner(&sql, StatementRunner::Cloud, "test")
                               .insert("INSERT INTO societe (nom, login) VALUES (:nom, :login)",
                                   { { ":nom", "Labo" }, { ":login", "1labo" } });
        QCOMPARE(id, 1u);
        QVERIFY(!sql.isCloudOpen());
        bool ok = false;
        // Rows stay readable after the cloud connection closed.
        const SqlRows rows = StatementRunner(&sql, StatementRunner::Cloud, "test")
                                 .select("SELECT * FROM societe WHERE login = :login", { { ":login", "1labo" } }, &ok);
        QVERIFY(ok);
        QVERIFY(!sql.isCloudOpen());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(0).toUInt(), 1u);
        QCOMPARE(rows[0].value(1).toString(), QStringLiteral("Labo"));
        // A failed statement closes the connection too.
        QVERIFY(!StatementRunner(&sql, StatementRunner::Cloud, "test")
                     .exec("INSERT INTO societe (nom, login) VALUES ('x', '1labo')", {}));
        // ok was true from the earlier select, so this also checks that a failure sets it back to
        // false.
        StatementRunner(&sql, StatementRunner::Cloud, "test").select("SELECT * FROM nosuchtable", {}, &ok);
        QVERIFY(!ok);
        QVERIFY(!sql.isCloudOpen());
        // Unreachable cloud: nothing runs.
        sql.setCredential("wrong");
        LogCapture log;
        QVERIFY(StatementRunner(&sql, StatementRunner::Cloud, "test").select("SELECT 1", {}, &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(!StatementRunner(&sql, StatementRunner::Cloud, "test").exec("SELECT 1", {}));
        QVERIFY(!sql.isCloudOpen());
        // One failed opening for the select and one for the exec, so neither call tries a second
        // time.
        QCOMPARE(log.count("-> db : Cloud failed to open"), 2);
    }

    void destructorLogsLocalOff()
    {
        // Created outside the block so that it outlives sql and can catch what the destructor
        // logs.
        LogCapture log;
        {
            SQL_tools sql;
            QVERIFY(sql.getCloudStorage() != nullptr);
        }
        QVERIFY(log.contains("-> db : Local off"));
        // Qt keeps connections in a list for the whole process. Names left there would pile up or
        // clash with the next SQL_tools object.
        QVERIFY(!QSqlDatabase::connectionNames().contains("local"));
        QVERIFY(!QSqlDatabase::connectionNames().contains("cloud"));
    }
};

// No window is needed, so a QCoreApplication is enough; it still supplies the event loop that the
// connection check and the local test servers run on.
QTEST_GUILESS_MAIN(TestSqlTools)
#include "tst_sqltools.moc"
