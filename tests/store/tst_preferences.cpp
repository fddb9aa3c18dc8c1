/*
 * Checks how a company's preferences text is written, replaced and read back through SQL_tools, on
 * the local database and on the cloud, and how the tooth-chart choice is parsed from that text.
 * Each test works on a local database prepared by init(); the tests that need a cloud call
 * setUpCloud() themselves, so the local ones run without it. Results are checked both through the
 * SQL_tools readers and through fixture helpers that look into the tables. The two sides are
 * independent: a write to one must not show up on the other.
 */
#include "store/prosthesistpreferences.h"
#include "store/sql_tools.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"

#include <QtTest>

using namespace PeopleFixture;

// The company preferences text, locally and on the cloud, and the tooth-chart
// preference read from it.
class tst_Preferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    // freshLocal() is given the smart pointer itself, which cleanup() has emptied. If it fails, Qt
    // Test skips the test function, which would otherwise dereference sql unchecked.
    void init() { QVERIFY(freshLocal(sql)); }
    void cleanup() { sql.reset(); }

    void teethChartFromText_data();
    void teethChartFromText();
    void localRoundTrip_data();
    void localRoundTrip();
    void localWriteReplaces();
    void localMissingRowIsEmpty();
    void idZeroWritesNothing();
    void teethChartFromLocalRow();
    void cloudRoundTrip();
    void cloudMissingRowIsEmptyNotError();
    void cloudWriteReplaces();
    void cloudUnreachable();
    void cloudWriteOfAnotherCompanyRefused();

private:
    QScopedPointer<SQL_tools> sql;
};

void tst_Preferences::teethChartFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("us");
    QTest::newRow("alone") << "prefTeethNumberChart:US" << true;
    QTest::newRow("among others") << "prefA:1;prefTeethNumberChart:US;prefB:x" << true;
    QTest::newRow("trailing separator") << "prefTeethNumberChart:US;" << true;
    QTest::newRow("leading empty part") << ";;prefTeethNumberChart:US" << true;
    // A pair with another value does not settle the answer: FDI comes first here, yet the US pair
    // after it still counts, so the search cannot stop at the first matching key.
    QTest::newRow("other value first, US later") << "prefTeethNumberChart:FDI;prefTeethNumberChart:US" << true;
    QTest::newRow("lower-case value") << "prefTeethNumberChart:us" << false;
    QTest::newRow("lower-case key") << "prefteethnumberchart:US" << false;
    // A part must split at ':' into exactly two pieces; this one gives three and is passed over,
    // although its first two would match.
    QTest::newRow("three pieces") << "prefTeethNumberChart:US:x" << false;
    QTest::newRow("other value") << "prefTeethNumberChart:FDI" << false;
    // Nothing is trimmed: the value read is " US" with its blank, which differs from "US".
    QTest::newRow("blank around value") << "prefTeethNumberChart: US" << false;
    QTest::newRow("key missing") << "prefA:US;prefB:US" << false;
    QTest::newRow("key without value") << "prefTeethNumberChart" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_Preferences::teethChartFromText()
{
    QFETCH(QString, text);
    QFETCH(bool, us);
    QCOMPARE(ProsthesistPreferences::isTeethNumberChartUS(text), us);
}

void tst_Preferences::localRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("pairs") << "prefTeethNumberChart:US;prefA:1";
    // A quote or backslash pasted unescaped into an SQL statement would end the literal early or
    // change the text.
    QTest::newRow("quotes and accents") << "note:l'émail \"clair\";x:\\y";
    QTest::newRow("empty") << "";
    // Long enough to show a column or a buffer that cuts the text: all 5000 characters must come
    // back.
    QTest::newRow("long") << QString(5000, QLatin1Char('k'));
}

void tst_Preferences::localRoundTrip()
{
    QFETCH(QString, text);
    QVERIFY(sql->setLocalPreferences(OwnSociete, text));
    QCOMPARE(sql->getLocalPreferences(OwnSociete), text);
    // Reading is bound to the company id, so the text just written must not appear for another
    // company. A null QString compares equal to an empty one.
    QCOMPARE(sql->getLocalPreferences(LaboAlpha), QString());
}

void tst_Preferences::localWriteReplaces()
{
    QVERIFY(sql->setLocalPreferences(OwnSociete, QStringLiteral("a:1")));
    QVERIFY(sql->setLocalPreferences(OwnSociete, QStringLiteral("b:2")));
    // The second write must replace the company's row; a plain insert would leave 2 rows here.
    QCOMPARE(localCount(QStringLiteral("societeData")), 1);
    QCOMPARE(sql->getLocalPreferences(OwnSociete), QStringLiteral("b:2"));
}

void tst_Preferences::localMissingRowIsEmpty()
{
    const QString text = sql->getLocalPreferences(OwnSociete);
    QVERIFY(text.isEmpty());
    QVERIFY(!sql->isTeethNumberChartUS(OwnSociete));
}

void tst_Preferences::idZeroWritesNothing()
{
    // With a working cloud, the refusals below come from the id 0 and not from a failed
    // connection.
    QVERIFY(setUpCloud(*sql));
    QVERIFY(!sql->setLocalPreferences(0, QStringLiteral("a:1")));
    QVERIFY(!sql->setCloudPreferences(0, QStringLiteral("a:1")));
    QCOMPARE(localCount(QStringLiteral("societeData")), 0);
    QCOMPARE(cloudCount(QStringLiteral("societeData")), 0);
}

void tst_Preferences::teethChartFromLocalRow()
{
    QVERIFY(sql->setLocalPreferences(OwnSociete, QStringLiteral("prefA:1;prefTeethNumberChart:US")));
    QVERIFY(sql->setLocalPreferences(LaboAlpha, QStringLiteral("prefTeethNumberChart:FDI")));
    QVERIFY(sql->isTeethNumberChartUS(OwnSociete));
    QVERIFY(!sql->isTeethNumberChartUS(LaboAlpha));
    // LaboBeta has no row at all, and gets the same answer as LaboAlpha, whose row names another
    // chart.
    QVERIFY(!sql->isTeethNumberChartUS(LaboBeta));
}

void tst_Preferences::cloudRoundTrip()
{
    QVERIFY(setUpCloud(*sql));
    const QString text = QStringLiteral("prefTeethNumberChart:US;note:l'émail");
    QVERIFY(sql->setCloudPreferences(OwnSociete, text));
    // Each cloud call closes the connection it opened, after a write as well as after a read.
    QVERIFY(!sql->isCloudOpen());
    QCOMPARE(sql->getCloudPreferences(OwnSociete), text);
    QVERIFY(!sql->isCloudOpen());
    QCOMPARE(adminValue(true, QStringLiteral("preferences"), QStringLiteral("societeData"),
                 QStringLiteral("WHERE idSociete = %1").arg(OwnSociete))
                 .toString(),
        text);
    // Nothing reaches the local side by itself.
    QCOMPARE(localCount(QStringLiteral("societeData")), 0);
}

void tst_Preferences::cloudMissingRowIsEmptyNotError()
{
    QVERIFY(setUpCloud(*sql));
    const QString text = sql->getCloudPreferences(LaboBeta);
    // Empty, and not the text "error" that cloudUnreachable() expects: this is how a caller tells
    // "nothing saved" from "could not be read".
    QVERIFY(text.isEmpty());
    QVERIFY(!sql->isCloudOpen());
}

void tst_Preferences::cloudWriteReplaces()
{
    QVERIFY(setUpCloud(*sql));
    QVERIFY(sql->setCloudPreferences(OwnSociete, QStringLiteral("a:1")));
    QVERIFY(sql->setCloudPreferences(OwnSociete, QStringLiteral("b:2")));
    // The same text again is still a successful write.
    QVERIFY(sql->setCloudPreferences(OwnSociete, QStringLiteral("b:2")));
    QCOMPARE(cloudCount(QStringLiteral("societeData")), 1);
    QCOMPARE(sql->getCloudPreferences(OwnSociete), QStringLiteral("b:2"));
}

void tst_Preferences::cloudUnreachable()
{
    QVERIFY(setUpCloud(*sql));
    // The row is put in without going through sql, before its connection is broken, so that the
    // last check has a known value to find.
    QVERIFY(TestDbServer::execCloud(QStringLiteral("INSERT INTO societeData VALUES (1, 'a:1')")));
    makeCloudUnreachable(*sql);
    LogCapture log;
    // The failure comes back as the text itself, so callers must compare with "error" before using
    // it as preferences.
    QCOMPARE(sql->getCloudPreferences(OwnSociete), QStringLiteral("error"));
    QVERIFY(!sql->setCloudPreferences(OwnSociete, QStringLiteral("b:2")));
    QVERIFY(!sql->isCloudOpen());
    QVERIFY(log.contains(QStringLiteral("-> db : Cloud failed to open")));
    QCOMPARE(adminValue(true, QStringLiteral("preferences"), QStringLiteral("societeData")).toString(),
        QStringLiteral("a:1"));
}

void tst_Preferences::cloudWriteOfAnotherCompanyRefused()
{
    QVERIFY(setUpCloud(*sql));
    QVERIFY(TestDbServer::execCloud(QStringLiteral("INSERT INTO societeData VALUES (2, 'alpha:1')")));
    // The row of company 2 exists, so an update would find its target; the write must be refused
    // because the company is not the one signed in.
    QVERIFY(!sql->setCloudPreferences(LaboAlpha, QStringLiteral("hijack:1")));
    QVERIFY(!sql->setCloudPreferences(GoneSociete, QStringLiteral("ghost:1")));
    // Only writing is restricted: the other company's text can still be read, and it is unchanged.
    QCOMPARE(sql->getCloudPreferences(LaboAlpha), QStringLiteral("alpha:1"));
    QCOMPARE(cloudCount(QStringLiteral("societeData")), 1);
    QVERIFY(!sql->isCloudOpen());
}

QTEST_GUILESS_MAIN(tst_Preferences)
#include "tst_preferences.moc"
