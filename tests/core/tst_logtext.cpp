#include "core/logtext.h"

#include <QtTest>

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

    void text()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(logExcerpt(text), logged);
        QVERIFY(logged.size() <= MaxLoggedPeerChars + 30);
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
