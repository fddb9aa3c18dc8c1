/*
 * Tests that each message given to the log handler ends up as one stamped line in the log file and
 * as a bare echo on standard output, and that the log drops its oldest lines once it passes a size
 * limit. The home folder is pointed at a temporary directory before the first test, so the log
 * path resolves inside it. The tests share that path and the process-wide size limit, which are
 * reset around each test and data row. Most tests redirect standard output, call the handler, end
 * the redirection, and only then check the echo and the log file.
 */
#include "app/loghandler.h"
#include "tests/app/apptestutil.h"

#include <QtTest>

#include <cstdio>
#include <unistd.h>

// Captures what is written to the process's standard output while it lives.
class StdoutCapture
{
public:
    explicit StdoutCapture(const QString& path)
        : m_path(path)
    {
        // Text still buffered belongs to the real output; without this flush it would land in the
        // capture file and spoil the comparison.
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        FILE* f = std::fopen(QFile::encodeName(path).constData(), "w");
        // Standard output now shares the open file with f, so closing f below leaves the
        // redirection in place.
        dup2(fileno(f), STDOUT_FILENO);
        std::fclose(f);
    }
    // Ends the capture and gives back the bytes written. The real output is restored here, not by
    // a destructor, so the tests call this before their first check can return early. Call it
    // once, because it closes the saved descriptor.
    QByteArray finish()
    {
        // The last echoed text may still be in stdio's buffer; it must reach the file before the
        // descriptor is switched back.
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        QFile f(m_path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    QString m_path;
    int m_saved = -1;
};

class TestLogHandler : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QtMessageHandler m_previous = nullptr;

    QByteArray readLog() const { return AppTestUtil::readAll(logFilePath()); }
    // Replaces the log with the given bytes, creating its folder first. It returns void because
    // QVERIFY leaves a function with a bare return.
    void writeLog(const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(logFilePath()).absolutePath());
        QFile f(logFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Must be set before the first use of logFilePath(), since init() deletes whatever file
        // that path names.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toUtf8());
        // Guards the real user's log: if the path does not lie in the temporary home, this fails,
        // and QtTest then runs none of the tests.
        QCOMPARE(logFilePath(), m_home.path() + QStringLiteral("/Documents/KELVORANTE/BDD/kv.log"));
    }

    void init()
    {
        // QtTest calls init() before every data row too, so each row starts without a log.
        QFile::remove(logFilePath());
        setLogSizeLimit(DefaultLogSizeLimit);
    }

    // Runs after a failed test as well, so a tiny limit set by one test does not leak out of it.
    void cleanup() { setLogSizeLimit(DefaultLogSizeLimit); }

    void defaultLimit()
    {
        // 10 * 1024 * 1024, written out so that a change of the constant shows up here.
        QCOMPARE(DefaultLogSizeLimit, qint64(10485760));
        QCOMPARE(logSizeLimit(), DefaultLogSizeLimit);
    }

    void lineFormatAndEcho_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("debug") << int(QtDebugMsg) << QStringLiteral("OTN : start");
        QTest::newRow("warning") << int(QtWarningMsg) << QStringLiteral("-> db : échec de la requête");
        QTest::newRow("critical") << int(QtCriticalMsg) << QStringLiteral("WatchDog : stop");
        QTest::newRow("info") << int(QtInfoMsg) << QStringLiteral("Register : 1.201");
        QTest::newRow("multi-line") << int(QtDebugMsg) << QStringLiteral("first\nsecond");
        QTest::newRow("empty") << int(QtDebugMsg) << QString();
    }

    // Folder created on first use; "<UTC ISO date> - <message>\n"; the message
    // alone echoed on stdout, whatever the level.
    void lineFormatAndEcho()
    {
        QFETCH(int, type);
        QFETCH(QString, message);
        QDir(m_home.path() + QStringLiteral("/Documents")).removeRecursively();

        StdoutCapture capture(m_home.path() + QStringLiteral("/stdout.txt"));
        // Stamps hold whole seconds: a message logged at 12:00:00.700 is stamped 12:00:00, earlier
        // than the moment just before the call. The second taken off here allows for that.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        // No source file, as Qt's own messages come: the test build checks
        // only the program's messages for line breaks.
        logMessageHandler(QtMsgType(type), QMessageLogContext(nullptr, 0, nullptr, "category"), message);
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
        const QByteArray echoed = capture.finish();

        QCOMPARE(echoed, message.toUtf8() + '\n');

        const QByteArray log = readLog();
        // The dot must match line breaks too, or the "multi-line" row would fail; the greedy group
        // leaves only the final line end outside the captured message.
        const QRegularExpression form(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ) - (.*)\\n$"),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = form.match(QString::fromUtf8(log));
        QVERIFY2(m.hasMatch(), log.constData());
        QCOMPARE(m.captured(2), message);
        const QDateTime stamp = QDateTime::fromString(m.captured(1), Qt::ISODate);
        // The trailing Z has to be read as UTC, otherwise the range check below would compare
        // against local time.
        QCOMPARE(stamp.timeSpec(), Qt::UTC);
        QVERIFY(stamp >= before && stamp <= after);
    }

    void longMessageCut_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        // The bound applies to the message's own characters. The note with the original length
        // comes on top, so a cut message is written slightly longer than MaxLogLineChars.
        const QString limit(MaxLogLineChars, QLatin1Char('a'));
        QTest::newRow("at the bound: whole") << limit << limit;
        QTest::newRow("one character more: cut")
            << limit + QLatin1Char('b') << limit + QStringLiteral("... (%1 characters)").arg(MaxLogLineChars + 1);
        // 5,000,000 characters on one line, as a peer's name could give.
        QTest::newRow("five million characters")
            << QString(5000000, QLatin1Char('z'))
            << QString(MaxLogLineChars, QLatin1Char('z')) + QStringLiteral("... (5000000 characters)");
    }

    // Whatever a caller forgot to cut, one message takes at most a bounded
    // line of the log (and of the echo).
    void longMessageCut()
    {
        QFETCH(QString, message);
        QFETCH(QString, written);
        StdoutCapture capture(m_home.path() + QStringLiteral("/stdout.txt"));
        logMessageHandler(QtDebugMsg, QMessageLogContext(), message);
        QCOMPARE(capture.finish(), written.toUtf8() + '\n');
        const QByteArray log = readLog();
        QVERIFY(log.endsWith(" - " + written.toUtf8() + '\n'));
        QCOMPARE(log.count('\n'), 1);
    }

    void appendsThroughQtStream()
    {
        // Goes through qDebug and qWarning instead of calling the handler directly, which shows
        // that it works once installed in Qt.
        m_previous = qInstallMessageHandler(logMessageHandler);
        StdoutCapture capture(m_home.path() + QStringLiteral("/stdout.txt"));
        qDebug("one");
        qWarning("two");
        const QByteArray echoed = capture.finish();
        // Put back before the checks, because a failing check returns at once and would leave the
        // handler installed.
        qInstallMessageHandler(m_previous);

        QCOMPARE(echoed, QByteArray("one\ntwo\n"));
        const QList<QByteArray> lines = readLog().split('\n');
        // Two ended lines split into three parts, the last one empty.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).endsWith(" - one"));
        QVERIFY(lines.at(1).endsWith(" - two"));
        QVERIFY(lines.at(2).isEmpty());
    }

    void dropOldest_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QByteArray>("kept");
        const QByteArray three("aaaa\nbbbb\ncccc\n"); // 15 bytes
        // The limit is compared with the size before the new line is added: 15 bytes at a limit of
        // 15 stay whole, although the append then takes the file past it.
        QTest::newRow("at the limit: kept") << three << qint64(15) << three;
        QTest::newRow("one byte over: oldest dropped") << three << qint64(14) << QByteArray("bbbb\ncccc\n");
        QByteArray ten; // ten lines of 10 bytes
        for (int i = 0; i < 10; ++i)
            ten += "line " + QByteArray::number(i).rightJustified(4, '0') + '\n';
        // Down to 54 bytes (a tenth below 60) in one pass: the five newest lines.
        QTest::newRow("over: oldest lines go down to the margin") << ten << qint64(60) << ten.mid(50);
        // The margin is 99 - 9 = 90 bytes, so the cut in the 100 bytes falls exactly at offset 10,
        // where the second line starts. That line is whole and must not be dropped.
        QTest::newRow("line starting at the cut kept") << ten << qint64(99) << ten.mid(10);
        QTest::newRow("far over: everything goes") << three << qint64(1) << QByteArray();
        QTest::newRow("single line with end") << QByteArray("aaaa\n") << qint64(2) << QByteArray();
        QTest::newRow("single line without end") << QByteArray("aaaa") << qint64(2) << QByteArray();
        // No line end is added to the kept text, so the new entry follows "bbbb" directly on the
        // same line.
        QTest::newRow("no final end kept so") << QByteArray("aaaa\nbbbb") << qint64(8) << QByteArray("bbbb");
        QTest::newRow("last line longer than the margin") << QByteArray("aaaa\nbbbb") << qint64(2) << QByteArray();
        // The empty line counts as one byte: 6 bytes are over 5, and dropping it leaves the 5 that
        // fit.
        QTest::newRow("empty first line") << QByteArray("\nbbbb\n") << qint64(5) << QByteArray("bbbb\n");
    }

    void dropOldest()
    {
        QFETCH(QByteArray, before);
        QFETCH(qint64, limit);
        QFETCH(QByteArray, kept);
        writeLog(before);
        setLogSizeLimit(limit);

        StdoutCapture capture(m_home.path() + QStringLiteral("/stdout.txt"));
        logMessageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("new"));
        capture.finish();

        const QByteArray log = readLog();
        QVERIFY2(log.startsWith(kept), log.constData());
        const QByteArray added = log.mid(kept.size());
        QVERIFY2(added.endsWith(" - new\n"), added.constData());
        // With an empty kept text the prefix check passes for any log; a complete old line left
        // behind shows up here as a second line end.
        QCOMPARE(added.count('\n'), 1);
    }

    // The file stays near the limit however many messages arrive.
    void staysBoundedAtLimit()
    {
        setLogSizeLimit(200);
        StdoutCapture capture(m_home.path() + QStringLiteral("/stdout.txt"));
        for (int i = 0; i < 100; ++i)
            logMessageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("message %1").arg(i, 3, 10, QChar('0')));
        capture.finish();
        const QByteArray log = readLog();
        // Each line takes 35 bytes: 20 for the stamp, 3 for the separator, 11 for the message and
        // 1 for the line end. The allowance of 40 therefore covers the one line appended after the
        // size check.
        QVERIFY(log.size() <= 200 + 40);
        QVERIFY(log.endsWith(" - message 099\n"));
        // The newest lines are kept, in order, without gaps.
        QList<QByteArray> lines = log.split('\n');
        QVERIFY(lines.takeLast().isEmpty());
        // Six lines are 210 bytes, over the limit, so the next append trims to five (175, within
        // the margin of 180) and adds one: six remain.
        QVERIFY(lines.size() > 5);
        for (int i = 0; i < lines.size(); ++i) {
            // Counts back from the last message: with six lines left, the first must be 094 and
            // the last 099.
            const int expected = 100 - lines.size() + i;
            QVERIFY2(lines.at(i).endsWith(" - message " + QByteArray::number(expected).rightJustified(3, '0')),
                lines.at(i).constData());
        }
    }

    // A log at its limit is trimmed once per tenth of the limit, not at every
    // line: the oldest line stays put between two trims, the size stays within
    // the limit and one line, and the newest lines are all there, in order.
    void trimmedOncePerMargin()
    {
        constexpr qint64 Limit = 10000;
        constexpr int Lines = 2000;
        // Lines have no stamp here and are all 24 bytes long, which makes the number of trims
        // predictable. appendLogLine() takes the limit as an argument, so the shared limit plays
        // no part.
        const auto lineOf
            = [](int i) { return "entry " + QByteArray::number(i).rightJustified(6, '0') + " of the log\n"; };
        const int lineSize = lineOf(0).size();
        int trims = 0;
        QByteArray oldest;
        for (int i = 0; i < Lines; ++i) {
            QVERIFY(appendLogLine(logFilePath(), lineOf(i), Limit));
            const QByteArray log = readLog();
            QVERIFY2(log.size() <= Limit + lineSize, QByteArray::number(log.size()).constData());
            const QByteArray first = log.left(log.indexOf('\n') + 1);
            // Appending never changes the first line, so a different one means that a trim
            // happened since the last pass.
            if (!oldest.isEmpty() && first != oldest)
                ++trims;
            oldest = first;
        }
        // Each trim leaves at most 9000 bytes: at least 1000 bytes of new lines
        // come before the next one.
        const int appendedAfterLimit = Lines - int(Limit / lineSize);
        // 10000 / 24 gives 416 lines up to the limit, leaving 1584 appended after it; 1584 * 24 /
        // 1000 + 1 allows 39 trims. Trimming at every line would give well over a thousand.
        QVERIFY2(trims >= 1 && trims <= appendedAfterLimit * lineSize / (Limit / 10) + 1,
            QByteArray::number(trims).constData());

        const QByteArray log = readLog();
        // A trim must not drop more than needed: only the line straddling the cut may go beyond
        // the margin.
        QVERIFY(log.size() >= logTrimmedSize(Limit) - lineSize);
        QList<QByteArray> lines = log.split('\n');
        QVERIFY(lines.takeLast().isEmpty());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines.at(i) + '\n', lineOf(Lines - lines.size() + i));
    }

    // The real limit: a log one byte over 10 MiB keeps its newest whole lines
    // within 9 MiB and then takes the new one.
    void defaultLimitTrimsToNineTenths()
    {
        QByteArray content;
        content.reserve(int(DefaultLogSizeLimit) + 200);
        for (int i = 0; content.size() <= DefaultLogSizeLimit; ++i)
            content += "2026-01-01T00:00:00Z - line " + QByteArray::number(i).rightJustified(8, '0') + ' '
                + QByteArray(61, 'x') + '\n';
        writeLog(content);
        // The search starts before the final line end, so it finds the end of the line before the
        // last.
        const QByteArray lastOld = content.mid(content.lastIndexOf('\n', content.size() - 2) + 1);

        StdoutCapture capture(m_home.path() + QStringLiteral("/stdout.txt"));
        logMessageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("newest"));
        capture.finish();

        const QByteArray log = readLog();
        QCOMPARE(logTrimmedSize(DefaultLogSizeLimit), qint64(9437184));
        // Size of the old content left, without the line just added.
        const qint64 kept = log.size() - log.mid(log.lastIndexOf('\n', log.size() - 2) + 1).size();
        // The lines built above are 99 bytes long, so dropping the one split by the cut costs less
        // than 100 bytes.
        QVERIFY2(kept <= 9437184 && kept > 9437184 - 100, QByteArray::number(kept).constData());
        QVERIFY(log.startsWith("2026-01-01T00:00:00Z - line "));
        // What is left must be an unbroken tail of the old log, with nothing missing or changed in
        // between.
        QVERIFY(content.endsWith(log.left(int(kept))));
        QVERIFY(log.left(int(kept)).endsWith(lastOld));
        QVERIFY(log.endsWith(" - newest\n"));
    }

    void unwritableFolderStillEchoes()
    {
        // A file where the folder should be: the line is lost, the echo stays.
        QDir(m_home.path() + QStringLiteral("/Documents")).removeRecursively();
        QDir().mkpath(m_home.path() + QStringLiteral("/Documents/KELVORANTE"));
        QFile blocker(m_home.path() + QStringLiteral("/Documents/KELVORANTE/BDD"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        StdoutCapture capture(m_home.path() + QStringLiteral("/stdout.txt"));
        logMessageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("lost"));
        QCOMPARE(capture.finish(), QByteArray("lost\n"));
        QVERIFY(!QFileInfo(logFilePath()).isFile());
        // init() removes only the log file, so this blocker would keep later tests from creating
        // the folder.
        QVERIFY(blocker.remove());
    }

    void threadsNeverInterleave()
    {
        StdoutCapture capture(m_home.path() + QStringLiteral("/stdout.txt"));
        QList<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            threads.append(QThread::create([t] {
                for (int i = 0; i < 50; ++i)
                    logMessageHandler(QtDebugMsg, QMessageLogContext(),
                        QStringLiteral("thread %1 line %2 ").arg(t).arg(i).repeated(5));
            }));
            threads.last()->start();
        }
        // All threads must have ended before finish(), or their last echoes would miss the
        // capture.
        for (QThread* th : threads) {
            th->wait();
            delete th;
        }
        capture.finish();
        const QList<QByteArray> lines = readLog().split('\n');
        // 4 threads with 50 lines each, plus the empty part after the last line end.
        QCOMPARE(lines.size(), 201);
        // The text repeated five times makes each line long, so a piece of another thread's line
        // inside it would break the pattern.
        const QRegularExpression form(QStringLiteral("^\\S+ - (thread \\d+ line \\d+ ){5}$"));
        for (int i = 0; i < 200; ++i)
            QVERIFY2(form.match(QString::fromUtf8(lines.at(i))).hasMatch(), lines.at(i).constData());
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestLogHandler)
#include "tst_loghandler.moc"
