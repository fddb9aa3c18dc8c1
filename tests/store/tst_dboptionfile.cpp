/*
 * Builds a scratch database folder under an awkward name, has the launchers' shell script write
 * its option file there, and reads that file back with the server's own tool, my_print_defaults.
 * The script's path and the tool's are found once in initTestCase and shared by the two helpers.
 * For each data row, pathsReadWhole makes the folder through writeOptions, then reads the mysqld
 * and client groups through optionsRead and compares them with paths put together from the same
 * folder name.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The option file that the database folder's launchers write for the server
// (tools/bdd/kv-db-common): whatever the folder's path holds, the server and
// its administrator read every path in it whole, as the program's own
// connections reach it.
class TestDbOptionFile : public QObject
{
    Q_OBJECT

    QString m_common;
    QString m_printDefaults;

    // Makes <base>/<middle>/BDD/bin with the launchers' shared script and
    // writes the option file there; the database folder, empty on failure.
    QString writeOptions(const QString& base, const QString& middle, QString* error)
    {
        const QString bdd = base + QLatin1Char('/') + middle + QStringLiteral("/BDD");
        const QString bin = bdd + QStringLiteral("/bin");
        if (!QDir().mkpath(bin) || !QDir().mkpath(bdd + QStringLiteral("/data"))
            || !QFile::copy(m_common, bin + QStringLiteral("/kv-db-common"))) {
            *error = QStringLiteral("folder not made");
            return QString();
        }
        QProcess shell;
        // The folder is passed as $1 and not pasted into the script, so its quotes and backslashes
        // are never parsed as shell text; the "sh" before it only fills $0. The && chain prints
        // "current" only when each step before it succeeded.
        shell.start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QStringLiteral(
                    "BIN=$1; . \"$BIN/kv-db-common\" && kv_write_options && kv_options_current && echo current"),
                QStringLiteral("sh"), bin });
        // A shell that cannot start or runs past 30 seconds ends here too, perhaps with an empty
        // message, so the caller tests the returned folder and not the error text.
        if (!shell.waitForFinished(30000) || shell.exitCode() != 0) {
            *error = QString::fromLocal8Bit(shell.readAllStandardError());
            return QString();
        }
        // Written once: a later start finds it current and leaves it.
        if (shell.readAllStandardOutput() != "current\n") {
            *error = QStringLiteral("the option file written is not found current");
            return QString();
        }
        return bdd;
    }

    // The options of group as the server's own option reader takes them.
    QStringList optionsRead(const QString& cnf, const QString& group)
    {
        QProcess print;
        // With --defaults-file the tool reads this file alone, so options set elsewhere on the
        // machine cannot mix with the result.
        print.start(m_printDefaults, { QStringLiteral("--defaults-file=") + cnf, group });
        if (!print.waitForFinished(30000) || print.exitCode() != 0)
            return {};
        // The tool prints one option a line; the empty part after the last line feed is dropped,
        // or the exact comparison of the client group would fail.
        return QString::fromUtf8(print.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        m_common = qEnvironmentVariable("KV_SOURCE_DIR") + QStringLiteral("/tools/bdd/kv-db-common");
        QVERIFY2(QFile::exists(m_common), qPrintable(m_common));
        m_printDefaults = QStandardPaths::findExecutable(QStringLiteral("my_print_defaults"));
        QVERIFY(!m_printDefaults.isEmpty());
    }

    void pathsReadWhole_data()
    {
        QTest::addColumn<QString>("middle");
        QTest::newRow("plain") << "Documents";
        QTest::newRow("one blank") << "Mes Documents";
        // The folder is Mes\new\toto\rapports: taken as escapes, \n, \t and \r would become a line
        // feed, a tab and a carriage return.
        QTest::newRow("backslash before a letter the reader turns into a control") << "Mes\\new\\toto\\rapports";
        QTest::newRow("backslash before s (a blank to the reader)") << "C\\serveur";
        QTest::newRow("two backslashes") << "a\\\\b";
        QTest::newRow("backslash at the end of a name") << "Docs\\";
        QTest::newRow("backslash before a quote") << "a\\\"b";
        QTest::newRow("double quote") << "le \"bon\" dossier";
        QTest::newRow("apostrophe") << "l'atelier";
        QTest::newRow("hash after a quote") << "a\"b#c";
        QTest::newRow("accents") << "Données été";
    }

    void pathsReadWhole()
    {
        QFETCH(QString, middle);
        QTemporaryDir base(QStringLiteral("/tmp/kvcnf-XXXXXX"));
        QVERIFY(base.isValid());
        QString error;
        const QString bdd = writeOptions(base.path(), middle, &error);
        QVERIFY2(!bdd.isEmpty(), qPrintable(error));
        const QString cnf = bdd + QStringLiteral("/my.cnf");

        const QStringList server = optionsRead(cnf, QStringLiteral("mysqld"));
        const QStringList paths {
            QStringLiteral("--datadir=%1/data").arg(bdd),
            QStringLiteral("--socket=%1/run/mysql.sock").arg(bdd),
            QStringLiteral("--pid-file=%1/run/mysqld.pid").arg(bdd),
            QStringLiteral("--tmpdir=%1/tmp").arg(bdd),
            QStringLiteral("--log-error=%1/mysqld.log").arg(bdd),
            QStringLiteral("--secure-file-priv=%1/exchange").arg(bdd),
        };
        for (const QString& path : paths)
            QVERIFY2(server.contains(path), qPrintable(path + QStringLiteral("\nread: ") + server.join(' ')));
        QVERIFY2(server.contains(QStringLiteral("--skip-networking")), qPrintable(server.join(' ')));

        // The administrator's and the command-line client's socket.
        const QStringList client = optionsRead(cnf, QStringLiteral("client"));
        // The whole list is compared, so the client group must hold this one option and no other,
        // whereas the server's group may hold more than is checked.
        QCOMPARE(client, QStringList { QStringLiteral("--socket=%1/run/mysql.sock").arg(bdd) });
    }
};

QTEST_GUILESS_MAIN(TestDbOptionFile)
#include "tst_dboptionfile.moc"
