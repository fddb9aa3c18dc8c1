// The real program, run as a child process the way a user runs it: offscreen,
// in a temporary home, its server reached through its folder's socket. It unpacks its database
// folder, starts its server, shows its first window, and a termination signal
// closes it through the window's close handling: the server stops cleanly and
// the process ends with 0.
#include "app/localdbserver.h"
#include "core/constants.h"
#include "tests/app/apptestutil.h"
#include "tests/support/programend.h"
#include "tests/support/testhome.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <pthread.h>

#ifndef KV_PROGRAM
#define KV_PROGRAM ""
#endif

class TestProgram : public QObject
{
    Q_OBJECT
private:
    QString m_dbPath;
    int m_port = 0;

    enum Fault { NoFault, NoServer, TableMissing, AccountMissing, AdminUnusable };

    void renameAccount(const QString& from, const QString& to)
    {
        QProcess server;
        QVERIFY(startLocalDbServer(server, m_dbPath));
        bool ok = false;
        AppTestUtil::execAsFolderAdmin(m_dbPath,
            { QStringLiteral("RENAME USER '%1'@'localhost' TO '%2'@'localhost'").arg(from, to),
                QStringLiteral("RENAME USER '%1'@'127.0.0.1' TO '%2'@'127.0.0.1'").arg(from, to) },
            &ok);
        QVERIFY(ok);
        QVERIFY(stopLocalDbServer(server, m_dbPath));
    }

    // Gives the folder's administrator the password to instead of from (none:
    // empty); the administrator stops the server itself.
    void changeAdminPassword(const QString& from, const QString& to)
    {
        QProcess server;
        QVERIFY(startLocalDbServer(server, m_dbPath));
        bool ok = false;
        AppTestUtil::execAsFolderAdmin(m_dbPath,
            { QStringLiteral("ALTER USER 'root'@'localhost' IDENTIFIED BY '%1'").arg(to), QStringLiteral("SHUTDOWN") },
            &ok, from);
        QVERIFY(ok);
        QVERIFY(server.waitForFinished(60000));
    }

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // Processes whose command line names this test's database folder (or dbPath).
    QList<qint64> serverProcesses(const QString& dbPath = QString()) const
    {
        return ProgramEnd::serversUnder(dbPath.isEmpty() ? m_dbPath : dbPath);
    }

    // A second account: a home folder of its own (Documents, settings) for a
    // program started with the returned environment.
    static QProcessEnvironment secondHome(const QString& home)
    {
        const QString config = home + QStringLiteral("/.config");
        for (const QString& sub : { config, home + QStringLiteral("/runtime"), home + QStringLiteral("/Documents") })
            QDir().mkpath(sub);
        QFile::setPermissions(home + QStringLiteral("/runtime"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        if (dirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
            dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
        dirs.close();
        QSettings settings(config + QStringLiteral("/Norva/KELVORANTE.conf"), QSettings::IniFormat);
        ownDevicePorts(settings);
        pointCloudAtRefusedPort(std::move(settings));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        return env;
    }

    // The camera and mobile-app ports are the machine's: each account (and
    // this test, beside other programs of the machine) gets free ones.
    static void ownDevicePorts(QSettings& settings)
    {
        for (const char* key : { "Wifi/commandPort", "Wifi/replyPort", "Wifi/dataPort", "MobileApp/port" })
            settings.setValue(QLatin1String(key), AppTestUtil::freeLoopbackPort());
        settings.sync();
    }

    // The cloud copy of a company goes to a refused loopback port.
    static void pointCloudAtRefusedPort(QSettings&& settings)
    {
        settings.setValue(QStringLiteral("Database/cloudHostProduction"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Database/cloudHostOther"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Database/cloudPort"), 1);
        settings.sync();
    }

    // One value read as the program's account from the folder's server.
    static QVariant folderValue(const QString& dbPath, const QString& sql)
    {
        QVariant v;
        {
            QSqlDatabase db = AppTestUtil::openFolderDatabase(
                QStringLiteral("tst_program_value"), dbPath, QStringLiteral("OrvelTane"), DbSettings::localPassword());
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                v = q.value(0);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst_program_value"));
        return v;
    }

    // Waits for the end of a program that may have ended already.
    static bool waitForEnd(QProcess& program, int timeoutMs)
    {
        return program.state() == QProcess::NotRunning || program.waitForFinished(timeoutMs)
            || program.state() == QProcess::NotRunning;
    }

    void startProgram(QProcess& program)
    {
        program.setProgram(QStringLiteral(KV_PROGRAM));
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start();
        QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
    }

    // Starts the program and waits for its first window; output holds what it wrote.
    void startUntilShown(QProcess& program, QByteArray& output)
    {
        startProgram(program);
        output.clear();
        QVERIFY2(AppTestUtil::waitForOutput(program, "OTN : Main window shown", output, 120000),
            output.right(2000).constData());
    }

    // Sends the signal and checks the orderly end: exit code 0, the server's
    // log ending with a normal shutdown, no server process left.
    // took, when given, receives the time from the signal to the end.
    void stopWithSignal(QProcess& program, int signalNumber, QByteArray& output, qint64* took = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(::kill(pid_t(program.processId()), signalNumber) == 0);
        QVERIFY2(waitForEnd(program, 120000), "the program did not end");
        if (took)
            *took = clock.elapsed();
        output += program.readAllStandardOutput();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().right(2000).constData());
        QVERIFY(output.contains("OTN : signal " + QByteArray::number(signalNumber) + " received"));
        QVERIFY(output.contains("Local DB server stopped cleanly : true"));
        const QByteArray serverLog = AppTestUtil::readAll(m_dbPath + QStringLiteral("/mysqld.log")).trimmed();
        QVERIFY2(serverLog.endsWith("Shutdown complete"), serverLog.right(300).constData());
        QVERIFY(serverProcesses().isEmpty());
        QVERIFY(!localDbSocketAnswers(m_dbPath));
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
        QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        ownDevicePorts(settings);
    }

    // A failed check leaves no server behind for the next test.
    void cleanup() { QVERIFY(ProgramEnd::stopServersUnder(m_dbPath)); }

    void firstStartUnpacksAndTerminates()
    {
        QVERIFY(!QDir(m_dbPath).exists());
        QProcess program;
        startProgram(program);
        QByteArray output;
        QVERIFY2(AppTestUtil::waitForOutput(program, "OTN : First run: account setup shown", output, 120000),
            output.right(2000).constData());
        QVERIFY(output.contains("Number of extracted files :"));
        QVERIFY(output.contains("Local DB server ready : true"));
        QCOMPARE(serverProcesses().size(), 1);

        // The log's own folder is the database folder: it exists, without a "version" file.
        const QByteArray log = AppTestUtil::readAll(m_dbPath + QStringLiteral("/kv.log"));
        for (const char* line : { " - Internal version: ", " - Register :  1.201", " - Installed DB version : -2",
                 " - Number of extracted files : ", " - Local DB server ready : true",
                 " - OTN : First run: account setup shown" })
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
        QVERIFY2(AppTestUtil::waitForOutput(program, "OTN : First run: account setup shown", output, 120000),
            output.right(2000).constData());
        QVERIFY(output.contains("Installed DB version : 1"));
        QVERIFY(!output.contains("Number of extracted files"));
        QCOMPARE(AppTestUtil::readAll(m_dbPath + QStringLiteral("/data/kept.txt")), QByteArray("kept"));
        stopWithSignal(program, SIGINT, output);
    }

    // A termination signal at any moment of the start-up, also before the
    // event loop runs or before the server is launched, ends the program
    // through its close handling: exit code 0 and no server left.
    void signalAtStartUp_data()
    {
        QTest::addColumn<int>("delayMs");
        for (int ms : { 0, 30, 80, 150, 400 })
            QTest::newRow(qPrintable(QStringLiteral("%1 ms").arg(ms))) << ms;
    }

    void signalAtStartUp()
    {
        QFETCH(int, delayMs);
        QProcess program;
        // Until the program's first line runs, the dynamic loader maps its
        // libraries (some 90 ms with the sanitizers) and no code of the
        // program can take a signal. The program is started as a service
        // manager starts it, with the termination signals held back, so that
        // a signal of those first moments waits for the program's handlers
        // (which take it over first thing) instead of the default action.
        sigset_t held;
        sigset_t previous;
        sigemptyset(&held);
        sigaddset(&held, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &held, &previous);
        startProgram(program);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (delayMs > 0)
            QThread::msleep(ulong(delayMs));
        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY2(waitForEnd(program, 120000), "the program did not end");
        const QByteArray output = program.readAllStandardOutput();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, output.right(2000).constData());
        QVERIFY(!output.contains("OTN : Main window shown") || output.contains("OTN : signal 15 received"));
        QVERIFY(serverProcesses().isEmpty());
        QVERIFY(!localDbSocketAnswers(m_dbPath));
        if (output.contains("Local DB server stopped cleanly")) {
            QVERIFY(output.contains("Local DB server stopped cleanly : true"));
            const QByteArray serverLog = AppTestUtil::readAll(m_dbPath + QStringLiteral("/mysqld.log")).trimmed();
            QVERIFY2(serverLog.endsWith("Shutdown complete"), serverLog.right(300).constData());
        }
    }

    // A second program on the same data folder says so and ends without
    // touching the server; the first one goes on.
    void secondProgramOnTheFolderRefuses()
    {
        QProcess first;
        startProgram(first);
        QByteArray output;
        QVERIFY2(AppTestUtil::waitForOutput(first, "OTN : First run: account setup shown", output, 120000),
            output.right(2000).constData());
        const QList<qint64> servers = serverProcesses();
        QCOMPARE(servers.size(), 1);

        QProcess second;
        startProgram(second);
        QByteArray secondOutput;
        QVERIFY2(AppTestUtil::waitForOutput(second, "KELVORANTE is already open", secondOutput, 60000),
            secondOutput.right(2000).constData());
        // Its box holds it until it is answered: a signal closes the box.
        QTest::qWait(300);
        QVERIFY(::kill(pid_t(second.processId()), SIGTERM) == 0);
        QVERIFY(waitForEnd(second, 60000));
        secondOutput += second.readAllStandardOutput();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY(second.exitCode() != 0);
        QVERIFY(!secondOutput.contains("Installed DB version"));
        QVERIFY(!secondOutput.contains("Local DB server"));

        QCOMPARE(serverProcesses(), servers);
        QCOMPARE(folderValue(m_dbPath, QStringLiteral("SELECT 1")).toInt(), 1);
        QCOMPARE(first.state(), QProcess::Running);
        stopWithSignal(first, SIGTERM, output);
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
        pointCloudAtRefusedPort(QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")));

        QProcess program;
        startProgram(program);
        QByteArray output;
        QVERIFY2(AppTestUtil::waitForOutput(program, "OTN : First run: account setup shown", output, 120000),
            output.right(2000).constData());
        {
            QSqlDatabase db = AppTestUtil::openFolderDatabase(
                QStringLiteral("tst_program"), m_dbPath, QStringLiteral("OrvelTane"), DbSettings::localPassword());
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY2(RetryingExec::exec(q, QStringLiteral("INSERT INTO societe (nom) VALUES ('Cabinet Lumière')")),
                qPrintable(q.lastError().text()));
            // A user too, so that no add-user dialog holds the start-up.
            QVERIFY2(
                RetryingExec::exec(
                    q, QStringLiteral("INSERT INTO utilisateur (nom, prenom, idSociete) VALUES ('Martin', 'Anne', 1)")),
                qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst_program"));
        stopWithSignal(program, SIGTERM, output);
        QVERIFY(output.contains("OTN : First run: account setup shown"));

        QProcess again;
        startProgram(again);
        output.clear();
        QVERIFY2(AppTestUtil::waitForOutput(again, "OTN : Main window shown", output, 120000),
            output.right(2000).constData());
        QVERIFY(output.contains("Societe connected"));
        QVERIFY(!output.contains("First run: account setup shown"));
        stopWithSignal(again, SIGTERM, output);
    }

    // A cloud that takes connections and never answers holds the start's
    // cloud wait: a termination signal then ends the program within about a
    // second (the cloud calls are not waited for), its server stopped cleanly
    // and exit code 0, and a start right after finds the data folder free.
    void signalDuringTheCloudWait()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        {
            QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
            pointCloudAtRefusedPort(std::move(settings));
        }
        QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        settings.setValue(QStringLiteral("Database/cloudPort"), silent.serverPort());
        settings.setValue(QStringLiteral("Network/connectivityTestUrl"),
            QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        settings.sync();

        QProcess program;
        startProgram(program);
        QByteArray output;
        const QByteArray waiting = "OTN : the start waits for the cloud";
        const QByteArray firstRun = "OTN : First run: account setup shown";
        QElapsedTimer clock;
        clock.start();
        while (!output.contains(waiting) && !output.contains(firstRun) && clock.elapsed() < 120000
            && program.state() != QProcess::NotRunning) {
            program.waitForReadyRead(5);
            output += program.readAllStandardOutput();
        }
        QVERIFY2(output.contains(waiting) || output.contains(firstRun), output.right(2000).constData());
        // A company on the cloud with its account and a user: the next start
        // has its cloud work to wait for.
        {
            QSqlDatabase db = AppTestUtil::openFolderDatabase(
                QStringLiteral("tst_program"), m_dbPath, QStringLiteral("OrvelTane"), DbSettings::localPassword());
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM societe")) && q.next());
            if (q.value(0).toInt() == 0) {
                QVERIFY(RetryingExec::exec(q, QStringLiteral("INSERT INTO societe (nom) VALUES ('Cabinet Lumière')")));
                QVERIFY(RetryingExec::exec(q,
                    QStringLiteral("INSERT INTO utilisateur (nom, prenom, idSociete) VALUES ('Martin', 'Anne', 1)")));
            }
            QVERIFY(RetryingExec::exec(q,
                QStringLiteral("UPDATE societe SET login = '0CAB-IN-12345678', cloudCredential = "
                               "'ABCDEFGHIJ0123456789', idCloud = 5")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst_program"));
        stopWithSignal(program, SIGTERM, output);
        startProgram(program);
        output.clear();
        QVERIFY2(AppTestUtil::waitForOutput(program, waiting, output, 120000), output.right(2000).constData());
        QVERIFY2(output.contains(waiting), output.right(2000).constData());

        qint64 took = 0;
        stopWithSignal(program, SIGTERM, output, &took);
        QVERIFY2(took < 2000, qPrintable(QString::number(took)));
        QVERIFY(!output.contains("OTN : Main window shown"));

        QProcess again;
        startUntilShown(again, output);
        QVERIFY(!output.contains("already open"));
        stopWithSignal(again, SIGTERM, output);
        pointCloudAtRefusedPort(QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")));
    }

    // A program killed outright leaves its server behind: the next run stops
    // that server cleanly, starts its own on the same data, and leaves no
    // server after its own end.
    void killedProgramsServerIsStoppedByTheNextRun()
    {
        QProcess program;
        startProgram(program);
        QByteArray output;
        QVERIFY2(AppTestUtil::waitForOutput(program, "OTN : Main window shown", output, 120000),
            output.right(2000).constData());
        QVERIFY(AppTestUtil::execOnFolderDatabase(m_dbPath,
            { QStringLiteral("INSERT INTO fiche (idUser, avancement, nom, prenom) VALUES (1, 0, 'Durand', 'Paul')"),
                QStringLiteral("INSERT INTO fiche (idUser, avancement, nom, prenom) VALUES (1, 0, 'Petit', 'Lou')") }));
        const QVariant cases
            = folderValue(m_dbPath, QStringLiteral("SELECT GROUP_CONCAT(nom ORDER BY idFiche) FROM fiche"));
        QVERIFY(cases.toString().endsWith(QStringLiteral("Durand,Petit")));
        QVERIFY(::kill(pid_t(program.processId()), SIGKILL) == 0);
        QVERIFY(program.waitForFinished(30000));
        const QList<qint64> orphans = serverProcesses();
        QCOMPARE(orphans.size(), 1);

        QProcess next;
        startUntilShown(next, output);
        QVERIFY(output.contains("Local DB server of an earlier run found"));
        QVERIFY(output.contains("Earlier local DB server stopped cleanly : true"));
        QVERIFY(output.contains("OTN : company Cabinet Lumi"));
        QCOMPARE(serverProcesses().size(), 1);
        QVERIFY(!serverProcesses().contains(orphans.first()));
        QCOMPARE(folderValue(m_dbPath, QStringLiteral("SELECT GROUP_CONCAT(nom ORDER BY idFiche) FROM fiche")), cases);
        stopWithSignal(next, SIGTERM, output);
    }

    // Two accounts at once, both configured on the same port (which a third
    // program holds): each program's server listens on its own folder's
    // socket only, the holder gets nothing, and each program sees its own
    // company, also on the next starts.
    void twoHomesEachSeeTheirOwnCompany()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, quint16(m_port)));
        QTemporaryDir otherHome(QDir::tempPath() + QStringLiteral("/kvhome2-XXXXXX"));
        QVERIFY(otherHome.isValid());
        const QProcessEnvironment otherEnv = secondHome(otherHome.path());
        const QString otherDbPath = otherHome.path() + QStringLiteral("/Documents/KELVORANTE/BDD");
        const auto noServerLeft = qScopeGuard([otherDbPath] { ProgramEnd::stopServersUnder(otherDbPath); });

        QProcess first;
        startProgram(first);
        QByteArray firstOutput;
        QVERIFY2(AppTestUtil::waitForOutput(first, "OTN : Main window shown", firstOutput, 120000),
            firstOutput.right(2000).constData());

        QProcess second;
        second.setProcessEnvironment(otherEnv);
        startProgram(second);
        QByteArray secondOutput;
        QVERIFY2(AppTestUtil::waitForOutput(second, "OTN : First run: account setup shown", secondOutput, 120000),
            secondOutput.right(2000).constData());
        QVERIFY(AppTestUtil::accountOpens(m_dbPath, DbSettings::localPassword()));
        QVERIFY(!AppTestUtil::accountOpens(otherDbPath, DbSettings::localPassword()));
        QVERIFY(!AppTestUtil::accountOpens(otherDbPath, AppTestUtil::FixedLocalPassword));
        bool ok = false;
        AppTestUtil::execAsFolderAdmin(otherDbPath,
            { QStringLiteral("DELETE FROM utilisateur"), QStringLiteral("DELETE FROM societe"),
                QStringLiteral("INSERT INTO societe (nom) VALUES ('Cabinet Second')"),
                QStringLiteral("INSERT INTO utilisateur (nom, prenom, idSociete) VALUES ('Roy', 'Ana', 1)") },
            &ok);
        QVERIFY(ok);
        QCOMPARE(folderValue(m_dbPath, QStringLiteral("SELECT nom FROM societe")).toString(),
            QStringLiteral("Cabinet Lumière"));
        QCOMPARE(AppTestUtil::execAsFolderAdmin(otherDbPath, { QStringLiteral("SELECT nom FROM societe") }).toString(),
            QStringLiteral("Cabinet Second"));

        stopWithSignal(first, SIGTERM, firstOutput);
        QVERIFY(::kill(pid_t(second.processId()), SIGTERM) == 0);
        QVERIFY(waitForEnd(second, 120000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(serverProcesses(otherDbPath).isEmpty());

        // Both again, the other one first this time.
        QProcess secondAgain;
        secondAgain.setProcessEnvironment(otherEnv);
        startUntilShown(secondAgain, secondOutput);
        QVERIFY(secondOutput.contains("OTN : company Cabinet Second"));
        QProcess firstAgain;
        startUntilShown(firstAgain, firstOutput);
        QVERIFY(firstOutput.contains("OTN : company Cabinet Lumi"));
        stopWithSignal(firstAgain, SIGTERM, firstOutput);
        QVERIFY(::kill(pid_t(secondAgain.processId()), SIGTERM) == 0);
        QVERIFY(waitForEnd(secondAgain, 120000));
        QCOMPARE(secondAgain.exitCode(), 0);
        QVERIFY(serverProcesses(otherDbPath).isEmpty());
        QVERIFY(!holder.waitForNewConnection(0));
        QVERIFY(!holder.hasPendingConnections());
    }

    // The Wi-Fi camera's data port held by another program: the start shows
    // its box, and once the box is closed the database server is stopped
    // cleanly and the process ends with a failure code.
    void busyCameraPortEndsWithFailure()
    {
        QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        const quint16 port = quint16(settings.value(QStringLiteral("Wifi/dataPort")).toUInt());
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::Any, port));
        QProcess program;
        startProgram(program);
        QByteArray output;
        QVERIFY2(AppTestUtil::waitForOutput(
                     program, "OTN : camera data port " + QByteArray::number(port) + " busy", output, 120000),
            output.right(2000).constData());
        // The box holds the program until it is answered: a signal closes it.
        QTest::qWait(300);
        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY2(waitForEnd(program, 120000), "the program did not end");
        output += program.readAllStandardOutput();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() != 0, output.right(2000).constData());
        QVERIFY(output.contains("Local DB server stopped cleanly : true"));
        QVERIFY(!output.contains("OTN : Main window shown"));
        const QByteArray serverLog = AppTestUtil::readAll(m_dbPath + QStringLiteral("/mysqld.log")).trimmed();
        QVERIFY2(serverLog.endsWith("Shutdown complete"), serverLog.right(300).constData());
        QVERIFY(serverProcesses().isEmpty());
        QVERIFY(!localDbSocketAnswers(m_dbPath));
    }

    // Each way the start or the run can fail ends the process with a
    // failure code once its box is closed (here by a termination signal, the
    // way the box of a program without a screen is closed); a normal close
    // ends it with 0. A server lost under an idle program is noticed only by
    // its next statement: tst_startup's lost-server test covers that end.
    void failureEndsWithFailureCode_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<bool>("failure");
        QTest::newRow("normal close") << int(NoFault) << QByteArray("OTN : Main window shown") << false;
        QTest::newRow("initialisation error") << int(NoServer) << QByteArray("OTN : local database not open") << true;
        QTest::newRow("table file missing") << int(TableMissing) << QByteArray("OTN : unreadable local tables") << true;
        QTest::newRow("account not secured")
            << int(AccountMissing) << QByteArray("OTN : local database account not protected") << true;
        QTest::newRow("administrator unusable")
            << int(AdminUnusable) << QByteArray("OTN : local database account not protected") << true;
    }

    void failureEndsWithFailureCode()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, marker);
        QFETCH(bool, failure);
        const QString server = m_dbPath + QStringLiteral("/bin/mysqld");
        const QString table = m_dbPath + QStringLiteral("/data/orvel_tane/fiche.ibd");
        if (fault == NoServer)
            QVERIFY(QFile::rename(server, server + QStringLiteral(".off")));
        if (fault == TableMissing)
            QVERIFY(QFile::rename(table, table + QStringLiteral(".away")));
        if (fault == AccountMissing)
            renameAccount(QStringLiteral("OrvelTane"), QStringLiteral("KvAway"));
        const QString adminAway = QStringLiteral("kv-admin-away");
        if (fault == AdminUnusable)
            changeAdminPassword(QString(), adminAway);

        QProcess program;
        startProgram(program);
        QByteArray output;
        const bool shown = AppTestUtil::waitForOutput(program, marker, output, 120000);
        // The box holds the program until it is answered: a signal closes it.
        QTest::qWait(300);
        ::kill(pid_t(program.processId()), SIGTERM);
        const bool ended = waitForEnd(program, 120000);
        output += program.readAllStandardOutput();
        const QByteArray serverLog = AppTestUtil::readAll(m_dbPath + QStringLiteral("/mysqld.log")).trimmed();

        if (fault == NoServer)
            QVERIFY(QFile::rename(server + QStringLiteral(".off"), server));
        if (fault == TableMissing)
            QVERIFY(QFile::rename(table + QStringLiteral(".away"), table));
        if (fault == AccountMissing)
            renameAccount(QStringLiteral("KvAway"), QStringLiteral("OrvelTane"));
        if (fault == AdminUnusable)
            changeAdminPassword(adminAway, QString());
        QVERIFY2(shown, output.right(2000).constData());
        QVERIFY2(ended, "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2((program.exitCode() != 0) == failure, output.right(2000).constData());
        QVERIFY(serverProcesses().isEmpty());
        // A server that ran was stopped by its own shutdown, never killed.
        if (fault != NoServer) {
            QVERIFY2(output.contains("Local DB server stopped cleanly : true"), output.right(2000).constData());
            QVERIFY2(serverLog.endsWith("Shutdown complete"), serverLog.right(300).constData());
        }
    }

    // A program that hangs is killed by the test or the benchmark waiting for
    // it: its database server, in a session of its own, goes with it.
    void killedProgramLeavesNoServer()
    {
        QProcess program;
        startProgram(program);
        QByteArray output;
        QVERIFY2(AppTestUtil::waitForOutput(program, "Local DB server ready : true", output, 120000),
            output.right(2000).constData());
        QCOMPARE(serverProcesses().size(), 1);
        QVERIFY(ProgramEnd::kill(program, m_dbPath));
        QCOMPARE(program.state(), QProcess::NotRunning);
        QVERIFY(serverProcesses().isEmpty());
        QVERIFY(!localDbSocketAnswers(m_dbPath));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
