// The ports tests choose now for a program that binds them later: outside the
// kernel's ephemeral range, where no connection or port-0 listener of a test
// running beside can take them in between, and free when chosen.
#include "tests/support/loopbackports.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class tst_LoopbackPorts : public QObject
{
    Q_OBJECT

    static bool bindable(quint16 port)
    {
        LoopbackPorts::Hold hold;
        return hold.take(port);
    }

private slots:
    void drawnOutsideTheEphemeralRange_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::newRow("one port") << 1 << 1;
        QTest::newRow("three ports") << 3 << 1;
        QTest::newRow("a pair") << 1 << 2;
    }

    void drawnOutsideTheEphemeralRange()
    {
        QFETCH(int, count);
        QFETCH(int, width);
        for (int round = 0; round < 20; ++round) {
            const QList<quint16> firsts = width == 2 ? QList<quint16> { freeLoopbackPortPair() }
                                                     : freeLoopbackTcpUdpPorts(count);
            QCOMPARE(firsts.size(), count);
            QSet<int> seen;
            for (quint16 first : firsts) {
                for (int i = 0; i < width; ++i) {
                    const int port = first + i;
                    QVERIFY2(port > 0 && !LoopbackPorts::inEphemeralRange(port), qPrintable(QString::number(port)));
                    QVERIFY2(bindable(quint16(port)), qPrintable(QString::number(port)));
                    QVERIFY(!seen.contains(port));
                    seen << port;
                }
            }
        }
    }

    // No test or tool picks a port by listening on port 0 and letting it go:
    // every port a test keeps for later comes from loopbackports.h.
    void noOtherPortProbe()
    {
        const QString root = qEnvironmentVariable("KV_SOURCE_DIR");
        QVERIFY(!root.isEmpty());
        const QList<QRegularExpression> probes {
            // return x.listen(...) ? x.serverPort() : 0;  /  return x.serverPort(); of a local
            QRegularExpression(QStringLiteral(R"(return\s+(?!m_)\w+\s*\.\s*listen\s*\()")),
            QRegularExpression(QStringLiteral(R"(return\s+(?!m_)\w+\s*\.\s*(serverPort|localPort)\s*\(\s*\)\s*;)")),
            // x.serverPort(); ... x.close();
            QRegularExpression(QStringLiteral(R"((\w+)\s*\.\s*(serverPort|localPort)\s*\(\s*\)\s*;[^{}]{0,200}\b\1\s*\.\s*close\s*\()")),
        };
        int files = 0;
        QStringList offenders;
        for (const QString& folder : { QStringLiteral("tests"), QStringLiteral("tools"), QStringLiteral("bench") }) {
            QDirIterator it(root + QLatin1Char('/') + folder, { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
                QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (path.endsWith(QLatin1String("/loopbackports.h")) || path.endsWith(QLatin1String("/tst_loopbackports.cpp")))
                    continue;
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(file.readAll());
                ++files;
                for (const QRegularExpression& probe : probes) {
                    const QRegularExpressionMatch match = probe.match(text);
                    if (match.hasMatch())
                        offenders << path.mid(root.size() + 1) + QStringLiteral(": ") + match.captured(0).simplified();
                }
            }
        }
        QVERIFY(files > 50);
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(tst_LoopbackPorts)
#include "tst_loopbackports.moc"
