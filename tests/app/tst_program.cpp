// The real program, run as a child process the way a user runs it: offscreen,
// in a temporary home, with its own database port. It unpacks its database
// folder, starts its server, shows its first window, and a termination signal
// closes it through the window's close handling: the server stops cleanly and
// the process ends with 0.
#include "app/localdbserver.h"
#include "core/constants.h"
#include "tests/app/apptestutil.h"
#include "tests/support/testhome.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

#ifndef KV_PROGRAM
#define KV_PROGRAM ""
#endif

class TestProgram : public QObject
{
    Q_OBJECT
private:
    QString m_dbPath;
    int m_port = 0;

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // Processes whose command line names this test's database folder.
    QList<qint64> serverProcesses() const
    {
        QList<qint64> found;
        const QByteArray folder = QFile::encodeName(QDir(m_dbPath).canonicalPath());
        if (folder.isEmpty())
            return found;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList({ QStringLiteral("[0-9]*") }, QDir::Dirs);
        for (const QString& pid : pids) {
            const QByteArray cmdline = AppTestUtil::readAll(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.contains(folder) && cmdline.contains("mariadbd"))
                found.append(pid.toLongLong());
        }
        return found;
    }

    void startProgram(QProcess& program)
    {
        program.setProgram(QStringLiteral(KV_PROGRAM));
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start();
        QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
    }

    // Sends the signal and checks the orderly end: exit code 0, the server's
    // log ending with a normal shutdown, no server process left.
    void stopWithSignal(QProcess& program, int signalNumber, QByteArray& output)
    {
        QVERIFY(::kill(pid_t(program.processId()), signalNumber) == 0);
        QVERIFY2(program.waitForFinished(120000), "the program did not end");
        output += program.readAllStandardOutput();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().right(2000).constData());
        QVERIFY(output.contains("OTN : signal " + QByteArray::number(signalNumber) + " received"));
        QVERIFY(output.contains("Local DB server stopped cleanly : true"));
        const QByteArray serverLog = AppTestUtil::readAll(m_dbPath + QStringLiteral("/mysqld.log")).trimmed();
        QVERIFY2(serverLog.endsWith("Shutdown complete"), serverLog.right(300).constData());
        QVERIFY(serverProcesses().isEmpty());
        QVERIFY(!waitForLocalDbPort(m_port, 200));
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(QStringLiteral(KV_PROGRAM)).isExecutable())
            QFAIL("the program was not built beside this test");
        if (!QFile::exists(QFileInfo(QStringLiteral(KV_PROGRAM)).absolutePath() + QStringLiteral("/BDD.zip")))
            QFAIL("the build made no BDD.zip beside the program");
        TestHome::setUp();
        m_dbPath = DocumentsBaseDir() + QStringLiteral("BDD");
        m_port = AppTestUtil::freeLoopbackPort();
        QVERIFY(m_port > 0);
        // The child inherits the temporary home, the port and the offscreen platform.
        qputenv("KV_LOCAL_DB_PORT", QByteArray::number(m_port));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    // A failed check leaves no server behind for the next test.
    void cleanup()
    {
        if (serverProcesses().isEmpty())
            return;
        QProcess::execute(m_dbPath + QStringLiteral("/bin/mysqladmin"),
            { QStringLiteral("-u"), QStringLiteral("root"), QStringLiteral("shutdown") });
        for (qint64 pid : serverProcesses())
            ::kill(pid_t(pid), SIGKILL);
    }

    void firstStartUnpacksAndTerminates()
    {
        QVERIFY(!QDir(m_dbPath).exists());
        QProcess program;
        startProgram(program);
        QByteArray output;
        QVERIFY2(AppTestUtil::waitForOutput(program, "OTN : Main window shown", output, 120000),
            output.right(2000).constData());
        QVERIFY(output.contains("Number of extracted files :"));
        QVERIFY(output.contains("Local DB server ready : true"));
        QCOMPARE(serverProcesses().size(), 1);

        // The log's own folder is the database folder: it exists, without a "version" file.
        const QByteArray log = AppTestUtil::readAll(m_dbPath + QStringLiteral("/kv.log"));
        for (const char* line : { " - Internal version: ", " - Register :  1.201", " - Installed DB version : -2",
                 " - Number of extracted files : ", " - Local DB server ready : true", " - OTN : Main window shown" })
            QVERIFY2(log.contains(line), line);
        QCOMPARE(readInstalledDbVersion(m_dbPath), 1);

        stopWithSignal(program, SIGTERM, output);
    }

    void secondStartKeepsTheFolder()
    {
        writeFile(m_dbPath + QStringLiteral("/data/kept.txt"), "kept");
        QProcess program;
        startProgram(program);
        QByteArray output;
        QVERIFY2(AppTestUtil::waitForOutput(program, "OTN : Main window shown", output, 120000),
            output.right(2000).constData());
        QVERIFY(output.contains("Installed DB version : 1"));
        QVERIFY(!output.contains("Number of extracted files"));
        QCOMPARE(AppTestUtil::readAll(m_dbPath + QStringLiteral("/data/kept.txt")), QByteArray("kept"));
        stopWithSignal(program, SIGINT, output);
    }

    // A signal while the constructor still waits for the server: the close
    // runs once the event loop starts, and no window is shown.
    void signalDuringStartUp()
    {
        QProcess program;
        startProgram(program);
        QByteArray output;
        QVERIFY2(AppTestUtil::waitForOutput(program, "Installed DB version :", output, 60000),
            output.right(2000).constData());
        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY2(AppTestUtil::waitForOutput(program, "Local DB server ready : true", output, 60000),
            output.right(2000).constData());
        stopWithSignal(program, SIGTERM, output);
    }

    // A damaged "version" file: the database is left as it is, the error box
    // shows, and a signal still ends the program in order.
    void damagedVersionOverwritesNothing()
    {
        const QString versionPath = m_dbPath + QStringLiteral("/version");
        writeFile(versionPath, "garbage");
        QProcess program;
        startProgram(program);
        QByteArray output;
        QVERIFY2(AppTestUtil::waitForOutput(program, "Local DB server ready : true", output, 120000),
            output.right(2000).constData());
        QVERIFY(output.contains("DB version file damaged or unreadable"));
        QVERIFY(!output.contains("Number of extracted files"));
        // The error box holds the start-up until it is closed; the signal closes it.
        QTest::qWait(500);
        stopWithSignal(program, SIGTERM, output);
        QCOMPARE(AppTestUtil::readAll(versionPath), QByteArray("garbage"));
        QCOMPARE(AppTestUtil::readAll(m_dbPath + QStringLiteral("/data/kept.txt")), QByteArray("kept"));
        writeFile(versionPath, "1");
    }

    // A company recorded in the local database is loaded and named on the
    // user page; its cloud copy goes to a refused loopback port.
    void companyIsLoaded()
    {
        QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        settings.setValue(QStringLiteral("Database/cloudHostProduction"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Database/cloudHostOther"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Database/cloudPort"), 1);
        settings.sync();

        QProcess program;
        startProgram(program);
        QByteArray output;
        QVERIFY2(AppTestUtil::waitForOutput(program, "OTN : Main window shown", output, 120000),
            output.right(2000).constData());
        {
            QSqlDatabase db = AppTestUtil::openFolderDatabase(QStringLiteral("tst_program"), m_port,
                QStringLiteral("OrvelTane"), QStringLiteral("OrvTn-local-30569"));
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY2(q.exec(QStringLiteral("INSERT INTO societe (nom) VALUES ('Cabinet Lumière')")),
                qPrintable(q.lastError().text()));
            // A user too, so that no add-user dialog holds the start-up.
            QVERIFY2(
                q.exec(QStringLiteral("INSERT INTO utilisateur (nom, prenom, idSociete) VALUES ('Martin', 'Anne', 1)")),
                qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst_program"));
        stopWithSignal(program, SIGTERM, output);
        QVERIFY(output.contains("first-run dialogs"));

        QProcess again;
        startProgram(again);
        output.clear();
        QVERIFY2(AppTestUtil::waitForOutput(again, "OTN : Main window shown", output, 120000),
            output.right(2000).constData());
        QVERIFY(output.contains("Societe connected"));
        QVERIFY(!output.contains("first-run dialogs"));
        stopWithSignal(again, SIGTERM, output);
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
