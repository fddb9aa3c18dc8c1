// No exception leaves a thread of the program: an allocation that fails ends
// the piece of work that met it, never the process. Every thread's events
// (the window's, the phone link's, the cloud poller's) are delivered through
// the program's application object, whose notify lets nothing out
// (core/nomemory.h); a function that a thread runs by itself goes through
// kvRunRefusingNoMemory. This reads the program's sources (all of them but
// the tests and benches) and finds each application object of another kind
// and each thread function that does not go through the helper.
#include "tests/core/codeonly.h"
#include "tests/core/programsources.h"

#include <QRegularExpression>
#include <QtTest>

namespace
{
// The guard a thread's run goes through: kvRunOrEnd (an exception out of
// it ends the program), or the piece of work's own refusal.
const QStringList Helpers { QStringLiteral("kvRunOrEnd"), QStringLiteral("kvRunRefusingNoMemory") };

bool guarded(const QString& text)
{
    for (const QString& helper : Helpers)
        if (text.contains(helper))
            return true;
    return false;
}

int lineAt(const QString& code, int at)
{
    return code.left(at).count(QLatin1Char('\n')) + 1;
}

// The text of the parenthesised group that opens at open, brackets included.
QString group(const QString& code, int open)
{
    int depth = 0;
    for (int i = open; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('{'))
            ++depth;
        else if ((c == QLatin1Char(')') || c == QLatin1Char('}')) && --depth == 0)
            return code.mid(open, i + 1 - open);
    }
    return code.mid(open);
}

// The unguarded threads and application objects of a file's text: line and what.
QVector<QPair<int, QString>> unguarded(const QString& src)
{
    QVector<QPair<int, QString>> found;
    const QString code = codeOnly(src);
    // Functions given to a thread of their own.
    static const QRegularExpression starts(
        QStringLiteral(R"(\b(QThread::create|std::thread|std::jthread|std::async)\s*(\(|\{|\w+\s*[({]))"));
    for (auto m = starts.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        const int open = match.capturedEnd() - 1;
        if (!guarded(group(code, open)))
            found.append({ lineAt(code, match.capturedStart()), match.captured(1) });
    }
    // A thread class's own run().
    static const QRegularExpression derived(QStringLiteral(R"(:\s*(public|protected|private)?\s*QThread\b)"));
    static const QRegularExpression run(QStringLiteral(R"(\bvoid\s+(\w+::)?run\s*\(\s*\)\s*(override)?\s*\{)"));
    if (derived.match(code).hasMatch()) {
        for (auto m = run.globalMatch(code); m.hasNext();) {
            const auto match = m.next();
            if (!guarded(group(code, match.capturedEnd() - 1)))
                found.append({ lineAt(code, match.capturedStart()), QStringLiteral("QThread::run") });
        }
    }
    // Application objects: only the guarded one delivers events.
    static const QRegularExpression apps(
        QStringLiteral(R"((\bnew\s+|^\s*|[;{}]\s*)(QApplication|QGuiApplication|QCoreApplication)(\s+\w+\s*|\s*)[({])"),
        QRegularExpression::MultilineOption);
    for (auto m = apps.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        found.append({ lineAt(code, match.capturedStart(2)), match.captured(2) });
    }
    return found;
}
} // namespace

class tst_ThreadSources : public QObject
{
    Q_OBJECT
private slots:
    // What the scan takes for an unguarded thread or application, and what it leaves.
    void scanFinds_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("found");
        QTest::newRow("thread of a lambda") << "QThread* t = QThread::create([this] { runStore(); });" << 1;
        QTest::newRow("guarded thread of a lambda")
            << "QThread* t = QThread::create([this] { kvRunRefusingNoMemory(\"x\", [this] { runStore(); }); });" << 0;
        QTest::newRow("thread of a lambda, ended by the guard")
            << "QThread* t = QThread::create([this] { kvRunOrEnd(\"x\", [this] { runStore(); }); });" << 0;
        QTest::newRow("standard thread") << "std::thread worker([] { work(); });" << 1;
        QTest::newRow("standard thread, guarded")
            << "std::thread worker([] { kvRunRefusingNoMemory(\"w\", [] { work(); }); });" << 0;
        QTest::newRow("async") << "auto f = std::async(std::launch::async, [] { work(); });" << 1;
        QTest::newRow("thread class") << "class W : public QThread {\nvoid run() override { work(); }\n};" << 1;
        QTest::newRow("thread class, guarded")
            << "class W : public QThread {\nvoid run() override { kvRunRefusingNoMemory(\"w\", [] { work(); }); }\n};"
            << 0;
        QTest::newRow("run of another class") << "class R : public QRunnable {\nvoid run() override { work(); }\n};"
                                              << 0;
        QTest::newRow("plain application") << "int main(int argc, char** argv) {\n    QApplication app(argc, argv);"
                                           << 1;
        QTest::newRow("core application on the heap") << "auto* app = new QCoreApplication(argc, argv);" << 1;
        QTest::newRow("guarded application") << "    KvGuardedApplication<QApplication> app(argc, argv);" << 0;
        QTest::newRow("application's statics") << "QApplication::setFont(font);\nQCoreApplication* a = nullptr;"
                                               << 0;
        QTest::newRow("comment and text") << "// QThread::create([] {})\nconst char* t = \"std::thread t(f)\";" << 0;
    }
    void scanFinds()
    {
        QFETCH(QString, source);
        QFETCH(int, found);
        QCOMPARE(unguarded(source).size(), found);
    }

    void everyThreadGoesThroughTheGuard()
    {
        const QVector<SourceFile> files = programSources(QStringLiteral("core/nomemory.h"));
        QStringList report;
        bool guardedApplication = false;
        for (const SourceFile& file : files) {
            if (file.path == QLatin1String("core/nomemory.h"))
                continue;
            for (const auto& hit : unguarded(file.text))
                report << QStringLiteral("%1:%2: %3").arg(file.path).arg(hit.first).arg(hit.second);
            if (file.path == QLatin1String("app/kvmain.cpp"))
                guardedApplication = codeOnly(file.text).contains(QStringLiteral("KvGuardedApplication<QApplication>"));
        }
        QVERIFY(files.size() > 100);
        for (const QString& line : qAsConst(report))
            qWarning().noquote() << line;
        QVERIFY2(report.isEmpty(),
            qPrintable(QStringLiteral("%1 thread(s) or application(s) not guarded (listed above)").arg(report.size())));
        QVERIFY2(guardedApplication, "the program's application object is not the guarded one");
    }
};

QTEST_GUILESS_MAIN(tst_ThreadSources)
#include "tst_threadsources.moc"
