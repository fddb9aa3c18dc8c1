// No exception that crossed Qt's code is caught for the program to go on:
// Qt is not exception-safe, and after one the program's state is not
// vouched for. Every thread's events (the window's, the phone link's, the
// cloud poller's) are delivered through the program's application object,
// whose notify ends the program on one; every pool task and every thread of
// its own starts through core/threadpool.h (kvPoolRun, kvPoolStart,
// kvThreadCreate), which run it under kvRunOrEnd, the same end. This reads
// the program's sources (all of them but the tests and benches) and finds
// each application object of another kind, each pool task or thread started
// another way, and each catch that goes on (core/nomemory.* aside; the
// justified ones are listed below).
#include "tests/core/codeonly.h"
#include "tests/core/programsources.h"

#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

namespace
{
// The one place where tasks and threads are started, each through kvRunOrEnd.
const QString StartsHome = QStringLiteral("core/threadpool.h");
const QString Guard = QStringLiteral("kvRunOrEnd");
// The catches of the guards themselves.
const QStringList CatchesHome { QStringLiteral("core/nomemory.h"), QStringLiteral("core/nomemory.cpp") };

// A catch, or a kvRunRefusingNoMemory (a catch that goes on, for code of the
// program's own that calls no Qt while it can throw), outside core/nomemory.*
// that is justified: the file and how many it holds, with why.
struct Justified {
    QString path;
    int count;
    const char* why;
};
const QVector<Justified> JustifiedCatches {};

struct Hit {
    int line;
    QString what;
};

// The pool tasks and threads of a file's text started otherwise than through
// the guarded starts, and its application objects of another kind than the
// guarded one. inStartsHome: the text is core/threadpool.h's, whose starts
// must each run their function under kvRunOrEnd.
QVector<Hit> unguardedStarts(const QString& src, bool inStartsHome)
{
    QVector<Hit> found;
    const QString code = codeOnly(src);
    // A function given to a pool or a thread of its own: the start's
    // arguments from its opening bracket.
    static const QRegularExpression starts(QStringLiteral(
        R"(\b(QtConcurrent::\w+|QThread::create|std::thread|std::jthread|std::async)\s*(\(|\{|\w+\s*[({]))"
        R"(|\b(\w*[Pp]ool\w*(?:::\w+)?\s*(?:\(\s*\))?\s*(?:->|\.)\s*(?:start|tryStart|startOnReservedThread))\s*(\())"));
    for (auto m = starts.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        const QString what = match.captured(1).isEmpty() ? match.captured(3).simplified() : match.captured(1);
        const int open = match.capturedEnd() - 1;
        if (!inStartsHome || !codeGroup(code, open).contains(Guard))
            found.append({ codeLineAt(code, match.capturedStart()), what });
    }
    // A runnable of its own, whose run() the pool calls bare.
    static const QRegularExpression runnables(QStringLiteral(R"(\bQRunnable\b)"));
    for (auto m = runnables.globalMatch(code); m.hasNext();)
        found.append({ codeLineAt(code, m.next().capturedStart()), QStringLiteral("QRunnable") });
    // A thread class's own run(): a thread runs kvThreadCreate's function or
    // its event loop.
    static const QRegularExpression derived(QStringLiteral(R"(:\s*(public|protected|private)?\s*QThread\b)"));
    static const QRegularExpression run(QStringLiteral(R"(\bvoid\s+(\w+::)?run\s*\(\s*\)\s*(override)?\s*\{)"));
    if (derived.match(code).hasMatch()) {
        for (auto m = run.globalMatch(code); m.hasNext();)
            found.append({ codeLineAt(code, m.next().capturedStart()), QStringLiteral("QThread::run") });
    }
    // Application objects: only the guarded one delivers events.
    static const QRegularExpression apps(
        QStringLiteral(R"((\bnew\s+|^\s*|[;{}]\s*)(QApplication|QGuiApplication|QCoreApplication)(\s+\w+\s*|\s*)[({])"),
        QRegularExpression::MultilineOption);
    for (auto m = apps.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        found.append({ codeLineAt(code, match.capturedStart(2)), match.captured(2) });
    }
    return found;
}

// The catches of a file's text that go on (their block does not end the
// program), and its uses of kvRunRefusingNoMemory.
QVector<Hit> catchesGoingOn(const QString& src)
{
    QVector<Hit> found;
    const QString code = codeOnly(src);
    static const QRegularExpression catches(QStringLiteral(R"(\bcatch\s*(\())"));
    static const QRegularExpression ends(QStringLiteral(R"(\b(kvEndForCurrentException|kvEndAbnormally)\s*\()"));
    for (auto m = catches.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        const QString caught = codeGroup(code, match.capturedStart(1));
        const int block = code.indexOf(QLatin1Char('{'), match.capturedStart(1) + caught.size());
        if (block < 0 || !ends.match(codeGroup(code, block)).hasMatch())
            found.append({ codeLineAt(code, match.capturedStart()), QStringLiteral("catch ") + caught.simplified() });
    }
    static const QRegularExpression refusing(QStringLiteral(R"(\bkvRunRefusingNoMemory\s*\()"));
    for (auto m = refusing.globalMatch(code); m.hasNext();)
        found.append({ codeLineAt(code, m.next().capturedStart()), QStringLiteral("kvRunRefusingNoMemory") });
    return found;
}
} // namespace

class tst_ThreadSources : public QObject
{
    Q_OBJECT
private slots:
    // What the scan takes for a task, thread or application object outside
    // the guard, and what it leaves.
    void startsFound_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("inStartsHome");
        QTest::addColumn<QStringList>("found");
        const QStringList none;
        QTest::newRow("pool task") << "auto f = QtConcurrent::run([] { work(); });" << false
                                   << QStringList { "QtConcurrent::run" };
        QTest::newRow("pool task on a pool") << "auto f = QtConcurrent::run(kvNetworkPool(), [this] { work(); });"
                                             << false << QStringList { "QtConcurrent::run" };
        QTest::newRow("pool task of a function") << "QtConcurrent::run(&SQL_tools::reachesConnectivityTest);" << false
                                                 << QStringList { "QtConcurrent::run" };
        QTest::newRow("mapped over a list") << "QtConcurrent::blockingMap(list, f);" << false
                                            << QStringList { "QtConcurrent::blockingMap" };
        QTest::newRow("network pool's start") << "kvNetworkPool()->start([settings] { run(settings); });" << false
                                              << QStringList { "kvNetworkPool()->start" };
        QTest::newRow("global pool's start") << "QThreadPool::globalInstance()->start(task);" << false
                                             << QStringList { "QThreadPool::globalInstance()->start" };
        QTest::newRow("a pool member's try") << "m_pool.tryStart(task);" << false
                                             << QStringList { "m_pool.tryStart" };
        QTest::newRow("thread of a lambda") << "QThread* t = QThread::create([this] { runStore(); });" << false
                                            << QStringList { "QThread::create" };
        QTest::newRow("thread guarded by hand, not through the starts")
            << "QThread* t = QThread::create([this] { kvRunOrEnd(\"x\", [this] { runStore(); }); });" << false
            << QStringList { "QThread::create" };
        QTest::newRow("standard thread") << "std::thread worker([] { work(); });" << false
                                         << QStringList { "std::thread" };
        QTest::newRow("async") << "auto f = std::async(std::launch::async, [] { work(); });" << false
                               << QStringList { "std::async" };
        QTest::newRow("runnable") << "class R : public QRunnable {\nvoid run() override { work(); }\n};" << false
                                  << QStringList { "QRunnable" };
        QTest::newRow("thread class")
            << "class W : public QThread {\nvoid run() override { kvRunOrEnd(\"w\", [] { work(); }); }\n};" << false
            << QStringList { "QThread::run" };
        QTest::newRow("the starts") << "return kvPoolRun(\"x\", kvNetworkPool(), [] { work(); });\n"
                                       "kvPoolStart(\"y\", kvNetworkPool(), [] { work(); });\n"
                                       "QThread* t = kvThreadCreate(\"z\", [] { work(); });"
                                    << false << none;
        QTest::newRow("the starts' own, guarded")
            << "return QtConcurrent::run(pool, [where, fn]() mutable { return kvRunOrEnd(where, fn); });\n"
               "pool->start(std::function<void()>([where, fn]() mutable { kvRunOrEnd(where, fn); }));"
            << true << none;
        QTest::newRow("the starts' own, one unguarded")
            << "return QtConcurrent::run(pool, [fn]() mutable { return fn(); });" << true
            << QStringList { "QtConcurrent::run" };
        QTest::newRow("starts that are no pool's") << "timer.start(100);\nprocess.start(program, args);\n"
                                                      "mThread->start();\nthread->start(QThread::LowPriority);"
                                                   << false << none;
        QTest::newRow("plain application") << "int main(int argc, char** argv) {\n    QApplication app(argc, argv);"
                                           << false << QStringList { "QApplication" };
        QTest::newRow("core application on the heap") << "auto* app = new QCoreApplication(argc, argv);" << false
                                                      << QStringList { "QCoreApplication" };
        QTest::newRow("guarded application") << "    KvGuardedApplication<QApplication> app(argc, argv);" << false
                                             << none;
        QTest::newRow("application's statics") << "QApplication::setFont(font);\nQCoreApplication* a = nullptr;"
                                               << false << none;
        QTest::newRow("comment and text")
            << "// QThread::create([] {})\nconst char* t = \"std::thread t(f); QtConcurrent::run(f)\";" << false << none;
    }
    void startsFound()
    {
        QFETCH(QString, source);
        QFETCH(bool, inStartsHome);
        QFETCH(QStringList, found);
        QStringList whats;
        for (const Hit& hit : unguardedStarts(source, inStartsHome))
            whats << hit.what;
        QCOMPARE(whats, found);
    }

    // What the scan takes for a catch that goes on, and what it leaves.
    void catchesFound_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("found");
        const QStringList none;
        QTest::newRow("any exception, going on") << "try { a(); } catch (...) { qWarning(\"lost\"); }"
                                                 << QStringList { "catch (...)" };
        QTest::newRow("no memory, going on")
            << "try {\n  thread = new QThread;\n} catch (const std::bad_alloc&) {\n  return nullptr;\n}"
            << QStringList { "catch (const std::bad_alloc&)" };
        QTest::newRow("another exception") << "try { f(); } catch (const std::exception& e) { report(e); }"
                                           << QStringList { "catch (const std::exception& e)" };
        QTest::newRow("ending the program") << "try { a(); } catch (...) { kvEndForCurrentException(\"a\"); }"
                                            << none;
        QTest::newRow("ending, said otherwise")
            << "try { a(); } catch (const std::bad_alloc&) { kvEndAbnormally(\"a\", \"No memory\"); }" << none;
        QTest::newRow("refusing no memory") << "kvRunRefusingNoMemory(\"a datagram\", [this] { read(); });"
                                            << QStringList { "kvRunRefusingNoMemory" };
        QTest::newRow("the guard") << "kvRunOrEnd(\"a datagram\", [this] { read(); });" << none;
        QTest::newRow("names alike") << "void catchUp();\nbool caught = catching(x);" << none;
        QTest::newRow("comment and text") << "// catch (...) { }\nconst char* t = \"catch (...)\";" << none;
    }
    void catchesFound()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, found);
        QStringList whats;
        for (const Hit& hit : catchesGoingOn(source))
            whats << hit.what;
        QCOMPARE(whats, found);
    }

    void everyTaskAndThreadGoesThroughTheStarts()
    {
        const QVector<SourceFile> files = programSources(StartsHome);
        QStringList report;
        bool guardedApplication = false;
        for (const SourceFile& file : files) {
            if (CatchesHome.contains(file.path))
                continue;
            for (const Hit& hit : unguardedStarts(file.text, file.path == StartsHome))
                report << QStringLiteral("%1:%2: %3").arg(file.path).arg(hit.line).arg(hit.what);
            if (file.path == QLatin1String("app/kvmain.cpp"))
                guardedApplication = codeOnly(file.text).contains(QStringLiteral("KvGuardedApplication<QApplication>"));
        }
        QVERIFY(files.size() > 100);
        for (const QString& line : qAsConst(report))
            qWarning().noquote() << line;
        QVERIFY2(report.isEmpty(),
            qPrintable(QStringLiteral("%1 task(s), thread(s) or application(s) not through the guarded starts (listed "
                                      "above): use kvPoolRun, kvPoolStart or kvThreadCreate")
                           .arg(report.size())));
        QVERIFY2(guardedApplication, "the program's application object is not the guarded one");
    }

    void noCatchGoesOn()
    {
        const QVector<SourceFile> files = programSources(StartsHome);
        QStringList report;
        for (const SourceFile& file : files) {
            if (CatchesHome.contains(file.path))
                continue;
            const QVector<Hit> hits = catchesGoingOn(file.text);
            const auto justified = std::find_if(JustifiedCatches.cbegin(), JustifiedCatches.cend(),
                [&file](const Justified& j) { return j.path == file.path; });
            if (justified != JustifiedCatches.cend() && justified->count == hits.size())
                continue;
            for (const Hit& hit : hits)
                report << QStringLiteral("%1:%2: %3").arg(file.path).arg(hit.line).arg(hit.what);
        }
        QVERIFY(files.size() > 100);
        for (const QString& line : qAsConst(report))
            qWarning().noquote() << line;
        QVERIFY2(report.isEmpty(),
            qPrintable(QStringLiteral("%1 catch(es) going on after what may have crossed Qt's code (listed above): "
                                      "end the program (kvRunOrEnd), or justify it in JustifiedCatches")
                           .arg(report.size())));
    }
};

QTEST_GUILESS_MAIN(tst_ThreadSources)
#include "tst_threadsources.moc"
