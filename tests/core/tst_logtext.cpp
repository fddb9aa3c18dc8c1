#include "core/logtext.h"

#include <QtTest>

// What of a peer's text reaches the log: short texts whole, long ones cut to
// their first 200 characters with the full length after them.
class tst_LogText : public QObject
{
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        const QString a200(200, QLatin1Char('a'));
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("short") << QStringLiteral("Cabinet Müller") << QStringLiteral("Cabinet Müller");
        QTest::newRow("exactly 200") << a200 << a200;
        QTest::newRow("201") << a200 + QLatin1Char('b') << a200 + QStringLiteral("... (201 characters)");
        QTest::newRow("60,000") << a200 + QString(59800, QLatin1Char('z'))
                                << a200 + QStringLiteral("... (60000 characters)");
        // A character outside the basic plane is two UTF-16 units: never cut in half.
        const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
        QTest::newRow("pair across the cut") << QString(199, QLatin1Char('a')) + clef + QStringLiteral("tail")
                                             << QString(199, QLatin1Char('a')) + QStringLiteral("... (205 characters)");
        QTest::newRow("pair before the cut")
            << QString(198, QLatin1Char('a')) + clef + QStringLiteral("tail")
            << QString(198, QLatin1Char('a')) + clef + QStringLiteral("... (204 characters)");
    }

    void text()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(logExcerpt(text), logged);
    }

    void bytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("logged");
        const QByteArray a200(200, 'a');
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("exactly 200") << a200 << a200;
        QTest::newRow("NULs kept as bytes") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3);
        QTest::newRow("60,000-byte datagram") << a200 + QByteArray(59800, '\0') << a200 + "... (60000 bytes)";
    }

    void bytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, logged);
        QCOMPARE(logExcerpt(bytes), logged);
    }
};

QTEST_GUILESS_MAIN(tst_LogText)
#include "tst_logtext.moc"
