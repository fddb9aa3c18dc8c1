// Every function of the phone link that Qt calls (a socket's or a timer's
// slot, a queued call, the accept, the store's thread, a call run on the
// link's thread) runs through kvRunOrEnd: an exception out of it crossed
// Qt's code and ends the program with one line, never caught and gone on
// from. The link catches nothing: what it asks for on a peer's behalf it asks
// first (MobileLink::hasRoomFor) and refuses in one line. This reads the
// link's sources and finds each hand-over to Qt outside the guard, and each
// catch.
#include "tests/core/codeonly.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace
{
const QStringList LinkFiles { QStringLiteral("devices/mobileappserver.cpp"),
    QStringLiteral("devices/mobileappclient.cpp"), QStringLiteral("devices/mobilelinkthread.cpp"),
    QStringLiteral("devices/mobilelinkthread.h") };

// The hand-overs to Qt outside the guard, and the catches, of a file's text.
QVector<QPair<int, QString>> unguarded(const QString& src)
{
    QVector<QPair<int, QString>> found;
    const QString code = codeOnly(src);
    // A function handed to Qt: a connection, a queued or blocking call, a
    // timer's shot, a thread. Only Qt's own deleteLater needs no guard.
    static const QRegularExpression handOver(
        QStringLiteral(R"(\b(connect|invokeMethod|singleShot|QThread::create)\s*\()"));
    for (auto m = handOver.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        const QString call = codeGroup(code, match.capturedEnd() - 1);
        if (!call.contains(QLatin1String("kvRunOrEnd")) && !call.contains(QLatin1String("&QObject::deleteLater")))
            found.append({ codeLineAt(code, match.capturedStart()), match.captured(1) });
    }
    // What Qt calls by its own name: the listener's accept.
    static const QRegularExpression override(
        QStringLiteral(R"(\bvoid\s+incomingConnection\s*\([^)]*\)\s*override\s*\{)"));
    for (auto m = override.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        if (!codeGroup(code, match.capturedEnd() - 1).contains(QLatin1String("kvRunOrEnd")))
            found.append({ codeLineAt(code, match.capturedStart()), QStringLiteral("incomingConnection") });
    }
    static const QRegularExpression caught(QStringLiteral(R"(\bcatch\s*\(|\bkvRunRefusingNoMemory\b)"));
    for (auto m = caught.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        found.append({ codeLineAt(code, match.capturedStart()), match.captured(0).trimmed() });
    }
    return found;
}
} // namespace

class tst_PhoneLinkGuards : public QObject
{
    Q_OBJECT
private slots:
    void scanFinds_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("found");
        QTest::newRow("a slot of the link's") << "connect(&mCheck, &QTimer::timeout, this, &Server::checkPlaces);" << 1;
        QTest::newRow("a guarded slot")
            << "connect(&mCheck, &QTimer::timeout, this, [this] { kvRunOrEnd(\"c\", [this] { check(); }); });" << 0;
        QTest::newRow("Qt's deleteLater")
            << "connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);" << 0;
        QTest::newRow("a queued call") << "QMetaObject::invokeMethod(this, [this] { serve(); }, Qt::QueuedConnection);"
                                       << 1;
        QTest::newRow("a timer's shot") << "QTimer::singleShot(0, this, &Client::readMore);" << 1;
        QTest::newRow("a thread") << "QThread* t = QThread::create([this] { run(); });" << 1;
        QTest::newRow("the accept")
            << "void incomingConnection(qintptr d) override\n{\n    auto* s = new QTcpSocket(this);\n}" << 1;
        QTest::newRow("the accept, guarded")
            << "void incomingConnection(qintptr d) override\n{\n    kvRunOrEnd(\"a\", [&] { make(d); });\n}" << 0;
        QTest::newRow("a catch") << "try {\n    read();\n} catch (const std::bad_alloc&) {\n}" << 1;
        QTest::newRow("a piece of work refused") << "kvRunRefusingNoMemory(\"w\", [] { work(); });" << 1;
        QTest::newRow("disconnecting") << "socket->disconnect(this);" << 0;
        QTest::newRow("comment and text") << "// connect(a, b, c, d)\nconst char* t = \"catch (x)\";" << 0;
    }
    void scanFinds()
    {
        QFETCH(QString, source);
        QFETCH(int, found);
        QCOMPARE(unguarded(source).size(), found);
    }

    void everyEntryOfTheLinkGoesThroughTheGuard()
    {
        const QString root = qEnvironmentVariable("KV_SOURCE_DIR");
        QVERIFY(!root.isEmpty());
        QStringList report;
        for (const QString& path : LinkFiles) {
            QFile file(root + QLatin1Char('/') + path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            for (const auto& hit : unguarded(QString::fromUtf8(file.readAll())))
                report << QStringLiteral("%1:%2: %3").arg(path).arg(hit.first).arg(hit.second);
        }
        for (const QString& line : qAsConst(report))
            qWarning().noquote() << line;
        QVERIFY2(report.isEmpty(),
            qPrintable(
                QStringLiteral("%1 entry(ies) of the link outside the guard (listed above)").arg(report.size())));
    }
};

QTEST_GUILESS_MAIN(tst_PhoneLinkGuards)
#include "tst_phonelinkguards.moc"
