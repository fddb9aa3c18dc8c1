// Every place where the program lets events run on the GUI thread is counted
// (core/ownevents.h), so that a close that those events bring is put off
// until that code has returned. This reads the program's sources (all of them
// but the tests, tools and benches) and finds each call that runs events
// outside the counted helpers: a pass of pending events (processEvents, of
// the application, of a loop or of a dispatcher), posted events sent by hand,
// and the exec() of a local event loop. A dialog's or a menu's exec() is left
// to the close's look at the windows shown.

#include "tests/core/codeonly.h"
#include "tests/core/programsources.h"

#include <QRegularExpression>
#include <QtTest>

namespace
{
// The one file that may run events itself: the counted helpers.
const QString CountedHelpers = QStringLiteral("core/ownevents.cpp");

// The uncounted calls of a file's text: line and call.
QVector<QPair<int, QString>> uncountedEventRuns(const QString& src)
{
    QVector<QPair<int, QString>> found;
    const QString code = codeOnly(src);
    static const QRegularExpression passes(QStringLiteral(R"(\b(processEvents|sendPostedEvents)\s*\()"));
    for (auto m = passes.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        found.append({ codeLineAt(code, match.capturedStart()), match.captured(1) });
    }
    // The names given to event loops in this file (objects, pointers,
    // references), then each exec() called on one of them.
    static const QRegularExpression loops(QStringLiteral(R"(\bQEventLoop\b\s*[*&]*\s*(\w+)\s*[;({=,)])"));
    QSet<QString> names;
    for (auto m = loops.globalMatch(code); m.hasNext();)
        names.insert(m.next().captured(1));
    static const QRegularExpression execs(QStringLiteral(R"(\b(\w+)\s*(\.|->)\s*exec\s*\()"));
    for (auto m = execs.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        if (names.contains(match.captured(1)))
            found.append({ codeLineAt(code, match.capturedStart()), match.captured(1) + QStringLiteral(".exec") });
    }
    static const QRegularExpression temporaries(QStringLiteral(R"(\bQEventLoop\s*(\(\s*\)|\{\s*\})\s*\.\s*exec\b)"));
    for (auto m = temporaries.globalMatch(code); m.hasNext();)
        found.append({ codeLineAt(code, m.next().capturedStart()), QStringLiteral("QEventLoop().exec") });
    return found;
}
} // namespace

class tst_EventSources : public QObject
{
    Q_OBJECT
private slots:
    // What the scan takes for running events, and what it leaves.
    void scanFinds_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("calls");
        QTest::newRow("application's pass") << "void f() { QCoreApplication::processEvents(); }" << 1;
        QTest::newRow("bounded pass") << "qApp->processEvents(QEventLoop::AllEvents, 50);" << 1;
        QTest::newRow("loop's pass") << "QEventLoop loop;\nloop.processEvents();" << 1;
        QTest::newRow("posted events") << "QCoreApplication::sendPostedEvents(nullptr, 0);" << 1;
        QTest::newRow("local loop") << "QEventLoop loop;\nQTimer t;\nloop.exec();" << 1;
        QTest::newRow("loop through a pointer") << "QEventLoop* running = &loop;\nrunning->exec();" << 1;
        QTest::newRow("loop with flags") << "QEventLoop wait(this);\nwait.exec(QEventLoop::ExcludeUserInputEvents);"
                                         << 1;
        QTest::newRow("temporary loop") << "QEventLoop().exec();" << 1;
        QTest::newRow("counted pass") << "KvEvents::runPending();" << 0;
        QTest::newRow("counted loop") << "QEventLoop loop;\nKvEvents::exec(loop);" << 0;
        QTest::newRow("dialog") << "QEventLoop loop;\nQDialog dialog;\ndialog.exec();\nbox->exec();" << 0;
        QTest::newRow("comment and text") << "// processEvents() here\nconst char* t = \"loop.exec()\";" << 0;
        QTest::newRow("flag named alike") << "if (processEvents)\n    step();" << 0;
    }
    void scanFinds()
    {
        QFETCH(QString, source);
        QFETCH(int, calls);
        QCOMPARE(uncountedEventRuns(source).size(), calls);
    }

    void eventsRunOnlyThroughTheCountedHelpers()
    {
        const QVector<SourceFile> files = programSources(QStringLiteral("core/threadpool.h"));
        QStringList report;
        for (const SourceFile& file : files) {
            if (file.path == CountedHelpers)
                continue;
            for (const auto& call : uncountedEventRuns(file.text))
                report << QStringLiteral("%1:%2: %3").arg(file.path).arg(call.first).arg(call.second);
        }
        QVERIFY(files.size() > 100);
        for (const QString& line : qAsConst(report))
            qWarning().noquote() << line;
        QVERIFY2(report.isEmpty(),
            qPrintable(QStringLiteral("%1 call(s) run events outside KvEvents (listed above)").arg(report.size())));
    }
};

QTEST_GUILESS_MAIN(tst_EventSources)
#include "tst_eventsources.moc"
