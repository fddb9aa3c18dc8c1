// The replay of an SQL text file through the database folder's command-line
// client: the statements run, the company is detached from the cloud in every
// case, the client's errors are logged, and the password never shows on the
// client's command line.
#include "core/constants.h"
#include "store/dbsettings.h"
#include "store/sql_tools.h"
#include "tests/support/logcapture.h"
#include "tests/support/onworker.h"
#include "tests/support/testdbserver.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Puts a launcher script where the program looks for its database client, then runs
// restoreDatabaseFromSqlFile() on small SQL files. Results are read from three sides: the tables,
// the captured log and the two notes the launcher leaves about its arguments and environment.
class TestSqlReplay : public QObject
{
    Q_OBJECT
private:
    // Holds the SQL files and the launcher's notes, and removes them when the test object is
    // destroyed.
    QTemporaryDir m_files;

    QString argumentsFile() const { return m_files.filePath(QStringLiteral("client-arguments")); }
    QString environmentFile() const { return m_files.filePath(QStringLiteral("client-password")); }

    QString writeSql(const QString& name, const QByteArray& text)
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text);
        // f is a local object, so its destructor flushes and closes the file before the caller can
        // start a client on this path.
        return path;
    }

    // Reads the first column of the first row through the administrator's connection, which needs
    // USE to select the schema. The result is an invalid QVariant when a statement fails or finds
    // no row.
    static QVariant localValue(const QString& sql)
    {
        QSqlQuery query(TestDbServer::adminDatabase());
        if (!query.exec(QStringLiteral("USE ") + TestDbServer::localDatabaseName()) || !query.exec(sql)
            || !query.next())
            return QVariant();
        return query.value(0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestDbServer::start());
        QVERIFY(m_files.isValid());
        // The database folder's client: a launcher over the system's client
        // that notes its arguments and whether the password came in its
        // environment.
        QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
        if (client.isEmpty())
            client = QStandardPaths::findExecutable(QStringLiteral("mysql"));
        QVERIFY2(!client.isEmpty(), "no MariaDB command-line client");
        // The replay starts the client from this folder, so a script placed here under the
        // client's name sits between the program and the real client.
        const QString bin = DocumentsBaseDir() + QStringLiteral("BDD/bin");
        QVERIFY(QDir().mkpath(bin));
        QFile launcher(bin + QStringLiteral("/mysql"));
        QVERIFY(launcher.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The first printf puts one argument on each line; the second adds no newline, so its file
        // equals the password byte for byte. exec replaces the shell, which lets the client's
        // error output and exit status reach the program directly. --no-defaults must be the
        // client's first option and keeps the machine's option files out; it is added after the
        // arguments are noted. QString::arg() fills %1 to %3 and leaves %s to printf.
        launcher.write(QStringLiteral("#!/bin/sh\n"
                                      "printf '%s\\n' \"$@\" > '%1'\n"
                                      "printf '%s' \"$MYSQL_PWD\" > '%2'\n"
                                      "exec '%3' --no-defaults \"$@\"\n")
                           .arg(argumentsFile(), environmentFile(), client)
                           .toUtf8());
        launcher.close();
        // Without the execute permission the script could not be started as a program.
        QVERIFY(launcher.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    void init()
    {
        QVERIFY(TestDbServer::resetLocal());
        // Starts attached to the cloud, so that detaching is visible: idCloud has to go from 42 to
        // 0 and login from '0morel' to empty.
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("INSERT INTO societe (nom, idCloud, login) VALUES ('Cabinet Morel', 42, '0morel')")));
        // The notes of the previous run are removed, so a note found later was written by the
        // current one.
        QFile::remove(argumentsFile());
        QFile::remove(environmentFile());
    }

    void replay_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<bool>("missingFile");
        QTest::addColumn<int>("users");
        QTest::addColumn<QString>("logged");
        QTest::newRow("statements") << QByteArray("INSERT INTO utilisateur (nom, prenom, idSociete) VALUES ('Morel', "
                                                  "'Jean', 1);\nINSERT INTO utilisateur (nom, prenom, idSociete) "
                                                  "VALUES ('Morel', 'Anne', 1);\n")
                                    << false << 2 << QString();
        // The client executes statement after statement: Paul is inserted before the second
        // statement is rejected, hence one user and not none.
        QTest::newRow("syntax error") << QByteArray("INSERT INTO utilisateur (nom, prenom, idSociete) VALUES ('Roy', "
                                                    "'Paul', 1);\nINSERT INTO utilisateur VALUE (;\n")
                                      << false << 1 << QStringLiteral("ERROR 1064");
        QTest::newRow("missing file") << QByteArray() << true << 0 << QStringLiteral("client not started");
    }

    // On a worker with its own connection, as the settings dialog runs it.
    void replay()
    {
        QFETCH(QByteArray, sql);
        QFETCH(bool, missingFile);
        QFETCH(int, users);
        QFETCH(QString, logged);
        const QString path = missingFile ? m_files.filePath(QStringLiteral("nothing.sql"))
                                         : writeSql(QStringLiteral("replay.sql"), sql);
        SQL_tools sql_tools;
        LogCapture log;
        const bool result = onWorker([&] { return sql_tools.restoreDatabaseFromSqlFile(path); });
        // True in all three rows, including the syntax error and the missing file, so callers have
        // to look in the log for what the client reported.
        QVERIFY(result);
        QVERIFY(log.contains(QStringLiteral("Restauration de données par ficher texte")));
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.messages().join(QLatin1Char('\n'))));
        QCOMPARE(localValue(QStringLiteral("SELECT COUNT(*) FROM utilisateur")).toInt(), users);
        QCOMPARE(localValue(QStringLiteral("SELECT idCloud FROM societe")).toInt(), 0);
        QCOMPARE(localValue(QStringLiteral("SELECT login FROM societe")).toString(), QString());
    }

    // The client's command line names the account, the server's socket (never
    // a TCP port) and the schema; the password only reaches it through its
    // environment.
    void passwordNotOnTheCommandLine()
    {
        SQL_tools sql_tools;
        // The statement hardly matters here; it just gives the client a reason to start and the
        // launcher something to note.
        const QString path = writeSql(QStringLiteral("select.sql"), "SELECT 1;\n");
        QVERIFY(onWorker([&] { return sql_tools.restoreDatabaseFromSqlFile(path); }));
        QFile args(argumentsFile());
        QVERIFY(args.open(QIODevice::ReadOnly));
        const QStringList arguments = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The whole list is compared, order included, so an option added to the command line fails
        // the test as well.
        QCOMPARE(arguments,
            QStringList({ QStringLiteral("--user=OrvelTane"), QStringLiteral("--protocol=socket"),
                QStringLiteral("--socket=") + TestDbServer::socketPath(), QStringLiteral("orvel_tane") }));
        const QString password = DbSettings::localPassword();
        // An empty password would make the checks below meaningless: each string contains the
        // empty string, and an unset variable would match it.
        QVERIFY(!password.isEmpty());
        for (const QString& argument : arguments)
            QVERIFY(!argument.contains(password));
        QFile env(environmentFile());
        QVERIFY(env.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(env.readAll()), password);
    }

    // A company row that cannot be written: the result is that of the detaching statement.
    void detachFailsWithoutCompanyTable()
    {
        // init() resets the local database, so the table is back for the next test.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TABLE societe")));
        SQL_tools sql_tools;
        // Nothing in the file can fail, so the false result can only come from the UPDATE after
        // it.
        const QString path = writeSql(QStringLiteral("empty.sql"), "");
        LogCapture log;
        QVERIFY(!onWorker([&] { return sql_tools.restoreDatabaseFromSqlFile(path); }));
        QVERIFY(log.contains(QStringLiteral("UPDATE societe SET idCloud=0, login=''")));
    }
};

QTEST_GUILESS_MAIN(TestSqlReplay)
#include "tst_sqlreplay.moc"
