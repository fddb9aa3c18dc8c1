// Start-up benchmark: the median time from starting the program to its first
// window shown, beside the bare start of the same MariaDB server (same data
// folder and option file) to its first accepted connection, in the same run.
// Also prints the first start (with the database folder unpacked) and the time
// from a termination signal to the program's end (server stopped cleanly).
//
// usage: startup [runs]   (offscreen, in a throwaway home, on a free port)

#include "app/localdbserver.h"
#include "core/constants.h"
#include "tests/app/apptestutil.h"
#include "tests/support/testhome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace
{

constexpr int TimeoutMs = 120000;
const QByteArray WindowShown("OTN : Main window shown");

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

// Starts the program, waits for its first window, then ends it with SIGTERM.
ProgramRun runProgram()
{
    ProgramRun run;
    QProcess program;
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(KV_PROGRAM), QStringList());
    QByteArray output;
    if (!AppTestUtil::waitForOutput(program, WindowShown, output, TimeoutMs)) {
        std::fprintf(stderr, "the program did not show its window:\n%s\n%s\n", output.right(2000).constData(),
            program.readAllStandardError().right(2000).constData());
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.toWindowMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    ::kill(pid_t(program.processId()), SIGTERM);
    if (program.waitForFinished(TimeoutMs) && program.exitCode() == 0)
        run.toEndMs = clock.nsecsElapsed() / 1e6;
    else
        std::fprintf(stderr, "the program did not end in order\n");
    return run;
}

// The same server started bare on the folder's option file; stopped through
// its socket afterwards.
double runBareServer(const QString& mariadbd, const QString& admin, const QString& cnf, int port)
{
    QProcess server;
    QElapsedTimer clock;
    clock.start();
    server.start(mariadbd, { QStringLiteral("--defaults-file=") + cnf, QStringLiteral("--wait_timeout=31536000") });
    const bool up = server.waitForStarted(TimeoutMs) && waitForLocalDbPort(port, TimeoutMs, &server);
    const double ms = clock.nsecsElapsed() / 1e6;
    QProcess::execute(
        admin, { QStringLiteral("--defaults-file=") + cnf, QStringLiteral("--user=root"), QStringLiteral("shutdown") });
    if (!server.waitForFinished(TimeoutMs)) {
        server.kill();
        server.waitForFinished();
    }
    if (!up) {
        std::fprintf(stderr, "the bare server did not accept connections\n");
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    TestHome::setUp();
    const int port = AppTestUtil::freeLoopbackPort();
    qputenv("KV_LOCAL_DB_PORT", QByteArray::number(port));
    qputenv("QT_QPA_PLATFORM", "offscreen");

    const QString mariadbd = findProgram(QStringLiteral("mariadbd"));
    const QString admin = findProgram(QStringLiteral("mariadb-admin"));
    if (mariadbd.isEmpty() || admin.isEmpty()) {
        std::fprintf(stderr, "mariadbd or mariadb-admin not found\n");
        return 1;
    }

    const ProgramRun first = runProgram();
    if (first.toWindowMs < 0)
        return 1;
    const QString cnf = DocumentsBaseDir() + QStringLiteral("BDD/my.cnf");

    std::vector<double> bare, toWindow, toEnd;
    for (int i = 0; i < runs; ++i) {
        const double b = runBareServer(mariadbd, admin, cnf, port);
        const ProgramRun p = runProgram();
        if (b < 0 || p.toWindowMs < 0 || p.toEndMs < 0)
            return 1;
        bare.push_back(b);
        toWindow.push_back(p.toWindowMs);
        toEnd.push_back(p.toEndMs);
    }

    const double bareMs = median(bare);
    const double windowMs = median(toWindow);
    std::printf("medians of %d runs, alternating, same data folder, offscreen\n\n", runs);
    std::printf("%-44s %8.1f ms\n", "bare server start to first connection", bareMs);
    std::printf(
        "%-44s %8.1f ms   ratio %5.2f   (aim 1.5)\n", "program start to first window", windowMs, windowMs / bareMs);
    std::printf("%-44s %8.1f ms\n", "first start, unpacking BDD.zip (one run)", first.toWindowMs);
    std::printf("%-44s %8.1f ms\n", "SIGTERM to program end (server stopped)", median(toEnd));
    return 0;
}
