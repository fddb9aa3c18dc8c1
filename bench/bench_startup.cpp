// Start-up benchmark: the median time from starting the program to its first
// window shown, beside the bare start of the same MariaDB server (same data
// folder and option file) to its first accepted connection; and the time from
// a termination signal to the program's end (server stopped cleanly), beside
// the bare server's own shutdown through its socket to its process end; all
// in the same run. Also prints the first start (database folder unpacked, to
// the first-run page), after which a company and its user are written, as
// the company's first run would: the runs measured then open the main window.
// A program killed here (one that hangs) takes its database server with it.
//
// usage: startup [runs]   (offscreen, in a throwaway home)

#include "app/localdbserver.h"
#include "core/constants.h"
#include "tests/app/apptestutil.h"
#include "tests/support/programend.h"
#include "tests/support/testhome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace
{

constexpr int TimeoutMs = 120000;
const QByteArray WindowShown("OTN : Main window shown");
const QByteArray FirstRunShown("OTN : First run: account setup shown");

// The program's data folder, in the throwaway home.
QString dbPath()
{
    return DocumentsBaseDir() + QStringLiteral("BDD");
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QString findProgram(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin") });
    return path;
}

struct ProgramRun {
    double toWindowMs = -1;
    double toEndMs = -1;
};

// Starts the program, waits for shown (its first window), then ends it with
// SIGTERM; a program that shows nothing in time is killed, its server too.
ProgramRun runProgram(const QByteArray& shown = WindowShown)
{
    ProgramRun run;
    QProcess program;
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(KV_PROGRAM), QStringList());
    QByteArray output;
    if (!AppTestUtil::waitForOutput(program, shown, output, TimeoutMs)) {
        std::fprintf(stderr, "the program did not show its window:\n%s\n%s\n", output.right(2000).constData(),
            program.readAllStandardError().right(2000).constData());
        ProgramEnd::kill(program, dbPath());
        return run;
    }
    run.toWindowMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    ::kill(pid_t(program.processId()), SIGTERM);
    if (program.waitForFinished(TimeoutMs) && program.exitCode() == 0)
        run.toEndMs = clock.nsecsElapsed() / 1e6;
    else
        std::fprintf(stderr, "the program did not end in order\n");
    ProgramEnd::kill(program, dbPath());
    return run;
}

// The first start: the database folder unpacked, to the first-run page,
// where a company and its user are written as its form would.
ProgramRun firstRun()
{
    ProgramRun run;
    QProcess program;
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(KV_PROGRAM), QStringList());
    QByteArray output;
    const bool shown = AppTestUtil::waitForOutput(program, FirstRunShown, output, TimeoutMs);
    const double toPageMs = clock.nsecsElapsed() / 1e6;
    const bool company = shown
        && AppTestUtil::execOnFolderDatabase(dbPath(),
            { QStringLiteral("INSERT INTO societe (nom) VALUES ('Cabinet Lumière')"),
                QStringLiteral("INSERT INTO utilisateur (nom, prenom, idSociete) VALUES ('Martin', 'Anne', 1)") });
    if (!shown || !company) {
        std::fprintf(stderr, "the first run did not take its company:\n%s\n%s\n", output.right(2000).constData(),
            program.readAllStandardError().right(2000).constData());
        ProgramEnd::kill(program, dbPath());
        return run;
    }
    ::kill(pid_t(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(TimeoutMs) && program.exitCode() == 0;
    ProgramEnd::kill(program, dbPath());
    if (!ended) {
        std::fprintf(stderr, "the first run did not end in order\n");
        return run;
    }
    run.toWindowMs = toPageMs;
    return run;
}

struct BareRun {
    double startMs = -1;
    double stopMs = -1;
};

// The same server started bare on the folder's option file, to its first
// accepted connection; then stopped with its own shutdown through its socket,
// to the end of its process.
BareRun runBareServer(const QString& mariadbd, const QString& dbPath)
{
    BareRun run;
    QProcess server;
    QElapsedTimer clock;
    clock.start();
    server.start(mariadbd,
        { QStringLiteral("--defaults-file=") + dbPath + QStringLiteral("/my.cnf"),
            QStringLiteral("--wait_timeout=31536000"), QStringLiteral("--skip-networking") });
    const bool up = server.waitForStarted(TimeoutMs) && waitForLocalDbServer(server, dbPath);
    const double startMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    const bool asked = shutdownFolderServer(dbPath);
    const bool ended = server.waitForFinished(TimeoutMs);
    const double stopMs = clock.nsecsElapsed() / 1e6;
    if (!ended)
        ProgramEnd::kill(server, dbPath);
    if (!up || !asked || !ended) {
        std::fprintf(stderr, "the bare server did not start and stop in order\n");
        return run;
    }
    run.startMs = startMs;
    run.stopMs = stopMs;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    TestHome::setUp();
    qputenv("QT_QPA_PLATFORM", "offscreen");

    // The camera and mobile-app ports of this run's own, beside other programs of the machine.
    {
        QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        for (const char* key : { "Wifi/commandPort", "Wifi/replyPort", "Wifi/dataPort", "MobileApp/port" })
            settings.setValue(QLatin1String(key), AppTestUtil::freeLoopbackPort());
        settings.setValue(QStringLiteral("Database/cloudHostProduction"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Database/cloudHostOther"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Database/cloudPort"), 1);
        settings.sync();
    }

    const QString mariadbd = findProgram(QStringLiteral("mariadbd"));
    if (mariadbd.isEmpty()) {
        std::fprintf(stderr, "mariadbd not found\n");
        return 1;
    }

    // Whatever ends the run, no server of its folder outlives it.
    const auto noServerLeft = qScopeGuard([] { ProgramEnd::stopServersUnder(dbPath()); });
    const ProgramRun first = firstRun();
    if (first.toWindowMs < 0)
        return 1;

    std::vector<double> bareStart, bareStop, toWindow, toEnd;
    for (int i = 0; i < runs; ++i) {
        const BareRun b = runBareServer(mariadbd, dbPath());
        const ProgramRun p = runProgram();
        if (b.startMs < 0 || p.toWindowMs < 0 || p.toEndMs < 0)
            return 1;
        bareStart.push_back(b.startMs);
        bareStop.push_back(b.stopMs);
        toWindow.push_back(p.toWindowMs);
        toEnd.push_back(p.toEndMs);
    }

    const double startMs = median(bareStart);
    const double stopMs = median(bareStop);
    const double windowMs = median(toWindow);
    const double endMs = median(toEnd);
    std::printf("medians of %d runs, alternating, same data folder, offscreen\n\n", runs);
    std::printf("%-46s %8.1f ms\n", "bare server start to first connection", startMs);
    std::printf(
        "%-46s %8.1f ms   ratio %5.2f   (aim 1.2)\n", "program start to first window", windowMs, windowMs / startMs);
    std::printf("%-46s %8.1f ms\n", "bare server shutdown to process end", stopMs);
    std::printf(
        "%-46s %8.1f ms   ratio %5.2f   (aim 1.2)\n", "program quit (SIGTERM) to process end", endMs, endMs / stopMs);
    std::printf("%-46s %8.1f ms\n", "first start to first-run page, unpacking (one)", first.toWindowMs);
    return 0;
}
