// Serves signed PUT, GET and DELETE of objects on 127.0.0.1, keeping them in
// memory, for trying the program against a local cloud.
#include "tests/support/objectstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <unistd.h>

namespace
{

// Read end first, write end second, as pipe() fills them. They are global because a signal handler
// receives nothing but the signal number.
int quitPipe[2] = { -1, -1 };

// A handler may only call async-signal-safe functions. write() is one, Qt's are not, so the
// handler just puts a byte in the pipe and the event loop does the quitting.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(quitPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kv-objectstore"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local object store checking version 2 signed URLs."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption keyOption(
        QStringLiteral("public-key"), QStringLiteral("PEM public key of the service account."), QStringLiteral("file"));
    const QCommandLineOption accountOption(
        QStringLiteral("account"), QStringLiteral("Service-account identifier."), QStringLiteral("id"));
    const QCommandLineOption portFileOption(
        QStringLiteral("port-file"), QStringLiteral("Write the listening port to this file."), QStringLiteral("file"));
    parser.addOptions({ portOption, keyOption, accountOption, portFileOption });
    parser.process(app);

    QTextStream err(stderr);
    // Exit code 2 stands for bad options or an unusable key, 1 for a port or port file that cannot
    // be opened.
    if (!parser.isSet(keyOption) || !parser.isSet(accountOption)) {
        err << "kv-objectstore: --public-key and --account are required\n";
        return 2;
    }
    QFile keyFile(parser.value(keyOption));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        err << "kv-objectstore: cannot read " << keyFile.fileName() << "\n";
        return 2;
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The upper limit matters because of the cast to quint16 below: 65536 would turn into 0, which
    // asks for any free port.
    if (!portOk || port > 65535) {
        err << "kv-objectstore: bad port\n";
        return 2;
    }

    // Account and key are set before listen, so the server does not start listening without them.
    ObjectStoreServer server;
    server.setServiceAccount(parser.value(accountOption));
    if (!server.setPublicKey(keyFile.readAll())) {
        err << "kv-objectstore: not a PEM public key: " << keyFile.fileName() << "\n";
        return 2;
    }
    if (!server.listen(quint16(port))) {
        err << "kv-objectstore: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // Comes after listen because with --port 0 the real number is known only then. The file closes
    // at the end of this block, so the number is on disk before the event loop starts.
    if (parser.isSet(portFileOption)) {
        QFile portFile(parser.value(portFileOption));
        if (!portFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            err << "kv-objectstore: cannot write " << portFile.fileName() << "\n";
            return 1;
        }
        portFile.write(QByteArray::number(server.port()) + '\n');
    }
    QTextStream(stdout) << "kv-objectstore listening on http://127.0.0.1:" << server.port() << Qt::endl;

    // Quit cleanly on SIGTERM and SIGINT.
    if (::pipe(quitPipe) == 0) {
        // Installed only once the pipe exists, so the handler has a valid end to write to. Without
        // a pipe the signals keep their default action and simply end the process.
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        // A signal that arrives before the loop runs is not lost: its byte waits in the pipe and
        // fires the notifier once exec() starts.
        auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    return app.exec();
}
