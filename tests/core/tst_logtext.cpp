#include "core/logtext.h"

#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// What of a peer's text reaches the log: short texts whole, long ones cut to
// their first characters with the full length after them, and no character
// that could end the line or begin another one: control characters and the
// Unicode line and paragraph separators are written as escapes.
class tst_LogText : public QObject
{
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        const int n = MaxLoggedPeerChars;
        const QString an(n, QLatin1Char('a'));
        const auto more = [](int size) { return QStringLiteral("... (%1 characters)").arg(size); };
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("short") << QStringLiteral("Cabinet Müller") << QStringLiteral("Cabinet Müller");
        QTest::newRow("exactly the excerpt") << an << an;
        QTest::newRow("one more") << an + QLatin1Char('b') << an + more(n + 1);
        QTest::newRow("60,000") << an + QString(60000 - n, QLatin1Char('z')) << an + more(60000);
        // A character outside the basic plane is two UTF-16 units: never cut in half.
        const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
        QTest::newRow("pair across the cut") << QString(n - 1, QLatin1Char('a')) + clef + QStringLiteral("tail")
                                             << QString(n - 1, QLatin1Char('a')) + more(n + 5);
        QTest::newRow("pair before the cut") << QString(n - 2, QLatin1Char('a')) + clef + QStringLiteral("tail")
                                             << QString(n - 2, QLatin1Char('a')) + clef + more(n + 4);
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("a\\nb");
        QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("a\\rb");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
        QTest::newRow("NUL, escape and DEL")
            << QString::fromLatin1("a\0\x1b\x7f", 4) << QStringLiteral("a\\x00\\x1b\\x7f");
        QTest::newRow("vertical tab and form feed") << QStringLiteral("\v\f") << QStringLiteral("\\x0b\\x0c");
        QTest::newRow("next line (C1)") << QStringLiteral("a") + QChar(0x85) + QStringLiteral("b")
                                        << QStringLiteral("a\\x85b");
        QTest::newRow("other C1") << QString(QChar(0x80)) + QChar(0x9f) << QStringLiteral("\\x80\\x9f");
        QTest::newRow("line separator") << QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b")
                                        << QStringLiteral("a\\u2028b");
        QTest::newRow("paragraph separator") << QString(QChar(0x2029)) << QStringLiteral("\\u2029");
        // Format characters show nothing themselves but reorder or hide what follows.
        QTest::newRow("right-to-left override")
            << QStringLiteral("exe.") + QChar(0x202e) + QStringLiteral("fdp") << QStringLiteral("exe.\\u202efdp");
        QTest::newRow("embeddings and pop") << QString(QChar(0x202a)) + QChar(0x202b) + QChar(0x202c) + QChar(0x202d)
                                            << QStringLiteral("\\u202a\\u202b\\u202c\\u202d");
        QTest::newRow("isolates") << QString(QChar(0x2066)) + QChar(0x2067) + QChar(0x2068) + QChar(0x2069)
                                  << QStringLiteral("\\u2066\\u2067\\u2068\\u2069");
        QTest::newRow("zero-width and marks") << QStringLiteral("a") + QChar(0x200b) + QChar(0x200c) + QChar(0x200d)
                + QChar(0x200e) + QChar(0x200f)
                + QStringLiteral("b") << QStringLiteral("a\\u200b\\u200c\\u200d\\u200e\\u200fb");
        QTest::newRow("byte order mark") << QString(QChar(0xfeff)) + QStringLiteral("Phone")
                                         << QStringLiteral("\\ufeffPhone");
        // A tag character lies outside the basic plane: one escape for the pair.
        QTest::newRow("tag character") << QStringLiteral("a") + QString::fromUcs4(U"\U000E0041") + QStringLiteral("b")
                                       << QStringLiteral("a\\U000e0041b");
        QTest::newRow("accents and no-break space kept")
            << QStringLiteral("Cabinet\u00a0Léa") << QStringLiteral("Cabinet\u00a0Léa");
        // The escapes count in the length: a line of line feeds stays as short as any.
        QTest::newRow("line feeds only") << QString(n, QLatin1Char('\n'))
                                         << QStringLiteral("\\n").repeated(n / 2) + more(n);
        // An escape is never cut in half.
        QTest::newRow("escape across the cut")
            << QString(n - 1, QLatin1Char('a')) + QLatin1Char('\n') << QString(n - 1, QLatin1Char('a')) + more(n);
        QTest::newRow("forged line") << QStringLiteral("Phone\n2026-01-01T00:00:00Z - FORGED")
                                     << QStringLiteral("Phone\\n2026-01-01T00:00:00Z - FORGED");
    }

    // What the test build refuses in a message of the program: exactly what
    // an excerpt escapes; printable text of any script passes.
    void firstToEscape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::newRow("plain") << QStringLiteral("-> db : Cloud on") << -1;
        QTest::newRow("accents, no-break space, emoji")
            << QStringLiteral("Léa\u00a0") + QString::fromUcs4(U"\U0001F600") << -1;
        QTest::newRow("Arabic and Hebrew letters") << QStringLiteral("\u0645\u05d0") << -1;
        QTest::newRow("line feed") << QStringLiteral("ab\ncd") << 2;
        QTest::newRow("tab") << QStringLiteral("\t") << 0;
        QTest::newRow("next line") << QStringLiteral("a") + QChar(0x85) << 1;
        QTest::newRow("line separator") << QStringLiteral("abc") + QChar(0x2028) << 3;
        QTest::newRow("right-to-left override") << QStringLiteral("a") + QChar(0x202e) << 1;
        QTest::newRow("after a pair") << QString::fromUcs4(U"\U0001F600") + QChar(0xfeff) << 2;
        QTest::newRow("tag character") << QString::fromUcs4(U"\U000E007F") << 0;
    }

    void firstToEscape()
    {
        QFETCH(QString, text);
        QFETCH(int, at);
        QCOMPARE(LogText::firstToEscape(text), at);
        // An excerpt never holds one.
        QCOMPARE(LogText::firstToEscape(logExcerpt(text)), -1);
    }

    void text()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(logExcerpt(text), logged);
        QVERIFY(logged.size() <= MaxLoggedPeerChars + 30);
    }

    // The test build's check stops the process on a message of the program
    // that holds what an excerpt escapes; tests, benches, tools and Qt's own
    // messages (no source file) are left to their own.
    void checkOneLine_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stops");
        const QString root = QStringLiteral("/src/kv/");
        QTest::newRow("program, plain") << root + "store/sql_tools.cpp" << QStringLiteral("-> db : Cloud on") << false;
        QTest::newRow("program, escaped text")
            << root + "store/sql_tools.cpp" << logExcerpt(QStringLiteral("a\nb")) << false;
        QTest::newRow("program, line feed") << root + "store/sql_tools.cpp" << QStringLiteral("a\nb") << true;
        QTest::newRow("program, line separator")
            << root + "cloud/shadeguideupdate.cpp" << QStringLiteral("a") + QChar(0x2028) << true;
        QTest::newRow("program header, override") << root + "core/peerlograte.h" << QString(QChar(0x202e)) << true;
        QTest::newRow("test") << root + "tests/core/tst_x.cpp" << QStringLiteral("a\nb") << false;
        QTest::newRow("bench") << root + "bench/b.cpp" << QStringLiteral("a\nb") << false;
        QTest::newRow("tool") << root + "tools/fakewificamera/main.cpp" << QStringLiteral("a\nb") << false;
        QTest::newRow("elsewhere") << QStringLiteral("/usr/include/qt/QtCore/qlist.h") << QStringLiteral("a\nb")
                                   << false;
        QTest::newRow("no file") << QString() << QStringLiteral("a\nb") << false;
        // Named relative to the build directory, as a compiler cache names them.
        QTest::newRow("program, relative, line feed")
            << "../../../store/sql_tools.cpp" << QStringLiteral("a\nb") << true;
        QTest::newRow("program, relative, plain") << "../../../store/sql_tools.cpp" << QStringLiteral("a b") << false;
        QTest::newRow("test, relative") << "../../../tests/store/tst_x.cpp" << QStringLiteral("a\nb") << false;
    }

    void checkOneLine()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFETCH(bool, stops);
        const QByteArray path = file.toUtf8();
        const QMessageLogContext context(file.isEmpty() ? nullptr : path.constData(), 12, "f", "default");
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            std::freopen("/dev/null", "w", stderr);
            LogText::checkOneLine(context, message, "/src/kv/");
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        if (stops)
            QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, qPrintable(QString::number(status)));
        else
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status)));
    }

    void bytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("logged");
        const int n = MaxLoggedPeerChars;
        const QByteArray an(n, 'a');
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("exactly the excerpt") << an << an;
        QTest::newRow("NULs as escapes") << QByteArray("a\0b", 3) << QByteArray("a\\x00b");
        QTest::newRow("line breaks and tab") << QByteArray("a\r\n\tb") << QByteArray("a\\r\\n\\tb");
        // Bytes above ASCII too: UTF-8 of a C1 control or a line separator is escaped whatever it encodes.
        QTest::newRow("UTF-8 of next line") << QByteArray("a\xc2\x85") << QByteArray("a\\xc2\\x85");
        QTest::newRow("UTF-8 of line separator") << QByteArray("\xe2\x80\xa8") << QByteArray("\\xe2\\x80\\xa8");
        QTest::newRow("UTF-8 of right-to-left override") << QByteArray("\xe2\x80\xae") << QByteArray("\\xe2\\x80\\xae");
        QTest::newRow("60,000-byte datagram") << an + QByteArray(60000 - n, '\0') << an + "... (60000 bytes)";
        QTest::newRow("60,000 NULs") << QByteArray(60000, '\0')
                                     << QByteArray("\\x00").repeated(n / 4) + "... (60000 bytes)";
    }

    void bytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, logged);
        QCOMPARE(logExcerpt(bytes), logged);
        QVERIFY(logged.size() <= MaxLoggedPeerChars + 30);
    }
};

QTEST_GUILESS_MAIN(tst_LogText)
#include "tst_logtext.moc"
