// The one check of every required name: something that shows, whatever the
// blanks or invisible characters around it or instead of it.
#include "core/requiredtext.h"

#include <QtTest>

// Qt Test calls filledIn() once for each row that filledIn_data() adds, pairing the two by the
// _data suffix, and each row sets a string against the answer isFilledIn() must give for it.
class TestRequiredText : public QObject
{
    Q_OBJECT
private slots:
    void filledIn_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("filled");
        QTest::newRow("a name") << "Anne" << true;
        QTest::newRow("a name between blanks") << "  Anne\t" << true;
        QTest::newRow("one letter") << "A" << true;
        QTest::newRow("a sign") << "-" << true;
        QTest::newRow("a digit") << "7" << true;
        QTest::newRow("accented") << QStringLiteral("É") << true;
        // U+1D49C takes two QChars, the surrogates D835 and DC9C, so a check that judged each
        // QChar alone would find no letter here.
        QTest::newRow("outside the first plane") << QStringLiteral("\U0001D49C") << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("null") << QString() << false;
        QTest::newRow("spaces") << "   " << false;
        QTest::newRow("tabs and line breaks") << "\t\n\r\v\f" << false;
        QTest::newRow("no-break space") << QStringLiteral("\u00A0\u00A0") << false;
        QTest::newRow("em and ideographic spaces") << QStringLiteral("\u2003\u3000") << false;
        QTest::newRow("line and paragraph separators") << QStringLiteral("\u2028\u2029") << false;
        // Unicode classes U+200B as a format character, not a space, so trimming alone would leave
        // it and count the name as filled.
        QTest::newRow("zero-width space") << QStringLiteral("\u200B") << false;
        QTest::newRow("byte order mark and direction marks") << QStringLiteral("\uFEFF\u200E\u200F") << false;
        QTest::newRow("control characters") << QStringLiteral("\x01\x1b") << false;
    }
    void filledIn()
    {
        // The names and types fetched must match the columns added in filledIn_data(), or the test
        // fails at run time.
        QFETCH(QString, typed);
        QFETCH(bool, filled);
        QCOMPARE(isFilledIn(typed), filled);
    }
};

QTEST_GUILESS_MAIN(TestRequiredText)
#include "tst_requiredtext.moc"
