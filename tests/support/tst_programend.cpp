// The end of a program run as a child: the database server it started in a
// session of its own goes with it. The server here is a stand-in script
// named as the real one, run on a data folder of its own.
#include "tests/support/processstate.h"
#include "tests/support/programend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace
{
// A stand-in server at bin/mariadbd under dir that ends on SIGTERM, or with
// ignoring set, takes no notice of it.
QString standInServer(const QString& dir, bool ignoring)
{
    const QString path = dir + QStringLiteral("/bin/mariadbd");
    if (!QDir().mkpath(dir + QStringLiteral("/bin")))
        return QString();
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    script.write(QByteArray("#!/bin/sh\ntrap ") + (ignoring ? "''" : "'exit 0'")
        + " TERM\nwhile :; do sleep 0.05; done\n");
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ? path : QString();
}

bool waitForServers(const QString& folder, int count)
{
    return QTest::qWaitFor([&] { return ProgramEnd::serversUnder(folder).size() == count; }, 30000);
}
} // namespace

class tst_ProgramEnd : public QObject
{
    Q_OBJECT
private slots:
    void serversStopped_data()
    {
        QTest::addColumn<bool>("ignoring");
        QTest::newRow("ends when asked") << false;
        QTest::newRow("takes no notice, killed") << true;
    }
    void serversStopped()
    {
        QFETCH(bool, ignoring);
        QTemporaryDir ours;
        QTemporaryDir theirs;
        const QString folder = ours.filePath(QStringLiteral("BDD"));
        const QString other = theirs.filePath(QStringLiteral("BDD"));
        const QString server = standInServer(ours.path(), ignoring);
        QVERIFY(!server.isEmpty());
        qint64 pid = 0;
        qint64 otherPid = 0;
        QVERIFY(QProcess::startDetached(server, { QStringLiteral("--datadir=") + folder + QStringLiteral("/data") },
            QString(), &pid));
        QVERIFY(QProcess::startDetached(server, { QStringLiteral("--datadir=") + other + QStringLiteral("/data") },
            QString(), &otherPid));
        const auto noneLeft = qScopeGuard([pid, otherPid] {
            ::kill(pid_t(pid), SIGKILL);
            ::kill(pid_t(otherPid), SIGKILL);
        });
        QVERIFY(waitForServers(folder, 1));
        QCOMPARE(ProgramEnd::serversUnder(folder), QList<qint64> { pid });
        // A folder whose name begins alike is another.
        QVERIFY(ProgramEnd::serversUnder(ours.filePath(QStringLiteral("BD"))).isEmpty());
        QVERIFY(ProgramEnd::stopServersUnder(folder, 300));
        QVERIFY(!processRuns(pid));
        QVERIFY(ProgramEnd::serversUnder(folder).isEmpty());
        // Another folder's server is left.
        QVERIFY(processRuns(otherPid));
    }

    // The program killed, its server, in a session of its own, goes too.
    void killedProgramTakesItsServer()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("BDD"));
        const QString server = standInServer(home.path(), false);
        QVERIFY(!server.isEmpty());
        QProcess program;
        program.start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QStringLiteral("setsid \"$0\" --datadir=\"$1/data\" & exec sleep 600"), server, folder });
        QVERIFY(program.waitForStarted(30000));
        const auto noneLeft = qScopeGuard([&folder] {
            for (qint64 pid : ProgramEnd::serversUnder(folder))
                ::kill(pid_t(pid), SIGKILL);
        });
        QVERIFY(waitForServers(folder, 1));
        QVERIFY(ProgramEnd::kill(program, folder));
        QCOMPARE(program.state(), QProcess::NotRunning);
        QVERIFY(ProgramEnd::serversUnder(folder).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ProgramEnd)
#include "tst_programend.moc"
