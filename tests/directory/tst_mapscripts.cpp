/*
 * Checks the script and page texts that MapScripts builds, partly by comparing strings and partly
 * by running them in a bare QWebPage. Where arguments matter, a small recording function replaces
 * the page's own and the test reads back what it received. Points are QPointF values with latitude
 * in x and longitude in y. Much of this is about keeping text intact through several layers of
 * quoting: JavaScript, HTML and URL.
 */
#include "directory/mapscripts.h"
#include "tests/directory/directorytests.h"

#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

// Script texts, checked by running them in a bare page: a literal must read
// back as the very text it was made from.
class TestMapScripts : public QObject
{
    Q_OBJECT
private:
    QVariant run(const QString& script)
    {
        QWebPage page;
        return page.mainFrame()->evaluateJavaScript(script);
    }

private slots:
    void literalReadsBackUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("Labo Dentaire");
        QTest::newRow("quote backslash ampersand newline") << QStringLiteral("Labo \"A\\B\" & fils\nLyon");
        QTest::newRow("carriage return") << QStringLiteral("a\r\nb");
        // These two characters end a line in older JavaScript, so left raw they would break a
        // string literal.
        QTest::newRow("line and paragraph separators") << QString::fromUtf8("a\u2028b\u2029c");
        QTest::newRow("closing the call") << QStringLiteral("\"); window.hacked = 1; (\"");
        // Unescaped, the last backslash would swallow the closing quote of the literal.
        QTest::newRow("trailing backslash") << QStringLiteral("C:\\");
        QTest::newRow("unicode") << QString::fromUtf8("Zahntechnik Müller — 東京");
        QTest::newRow("empty") << QString();
    }
    void literalReadsBackUnchanged()
    {
        QFETCH(QString, text);
        QWebPage page;
        // The function wrapper makes the literal a returned expression, so its value comes back as
        // the script's result.
        const QVariant value = page.mainFrame()->evaluateJavaScript(
            QStringLiteral("(function(){ return ") + MapScripts::literal(text) + QStringLiteral("; })()"));
        QCOMPARE(value.toString(), text);
        // The row that tries to close the call sets this flag if its text is ever run as code.
        QVERIFY(!page.mainFrame()->evaluateJavaScript(QStringLiteral("window.hacked === 1")).toBool());
    }

    void numbersInAnyLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << QStringLiteral("C");
        QTest::newRow("French") << QStringLiteral("fr_FR");
        QTest::newRow("German") << QStringLiteral("de_DE");
    }
    void numbersInAnyLocale()
    {
        QFETCH(QString, locale);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const QString script = MapScripts::centerMap(QPointF(12.3456789, 1.2345678));
        const QString tiny = MapScripts::centerMap(QPointF(0.0000123456, -1234567.0));
        // Put back before comparing, since a failing check leaves the function at once.
        QLocale::setDefault(before);
        QCOMPARE(script, QStringLiteral("centerMap(12.3457,1.23457);"));
        // Six significant digits switch to exponent form for very small or large values: -1234567
        // rounds to -1.23457e+06, which JavaScript reads as a number.
        QCOMPARE(tiny, QStringLiteral("centerMap(1.23456e-05,-1.23457e+06);"));
    }

    void selectionMarker_data() { DirectoryTests::selectionMarkerRows(); }
    void selectionMarker()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, title);
        QFETCH(QString, bubble);
        const QString script = MapScripts::selectionMarker(QPointF(48.5, 2.25), name, address, QStringLiteral("Moi"));
        QVERIFY(script.startsWith(QStringLiteral("placeSelectionMarker(48.5,2.25,")));
        // Ending in null makes the script evaluate to null and not to whatever the page function
        // returns.
        QVERIFY(script.endsWith(QStringLiteral("); null")));
        // Run against a recording function: the arguments arrive whole.
        QWebPage page;
        page.mainFrame()->evaluateJavaScript(
            QStringLiteral("var got = null; function placeSelectionMarker(a, b, c, d) { got = [a, b, c, d]; }"));
        page.mainFrame()->evaluateJavaScript(script);
        const QVariantList got = page.mainFrame()->evaluateJavaScript(QStringLiteral("got")).toList();
        QCOMPARE(got.size(), 4);
        QCOMPARE(got.at(2).toString(), title);
        QCOMPARE(got.at(3).toString(), bubble);
    }

    void laboratoryMarkerKeepsItsId()
    {
        QWebPage page;
        page.mainFrame()->evaluateJavaScript(
            QStringLiteral("var got = null; function placeMarker(a, b, c, d, e) { got = [a, b, c, d, e]; }"));
        page.mainFrame()->evaluateJavaScript(MapScripts::laboratoryMarker(
            QPointF(45, 4), QStringLiteral("Labo & \"Co\""), QStringLiteral("57"), QStringLiteral("1 rue"), "Moi"));
        const QVariantList got = page.mainFrame()->evaluateJavaScript(QStringLiteral("got")).toList();
        QCOMPARE(got.value(2).toString(), QStringLiteral("Labo & \"Co\""));
        // The title is passed as plain text, but the bubble is HTML, so the same name must be
        // escaped there.
        QCOMPARE(got.value(3).toString(), QStringLiteral("<h1>Labo &amp; &quot;Co&quot;</h1>"));
        QCOMPARE(got.value(4).toString(), QStringLiteral("57"));
    }

    void selectMarkerTakesANumber()
    {
        QCOMPARE(MapScripts::selectMarker(57), QStringLiteral("selectMarkerWithIdCloud(57);"));
        // The largest 32-bit unsigned id; passing through a signed int would turn it into -1.
        QCOMPARE(MapScripts::selectMarker(4294967295u), QStringLiteral("selectMarkerWithIdCloud(4294967295);"));
    }

    void centreTarget_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QPointF>("expected");
        const QPointF company(48.85, 2.35);
        QTest::newRow("latitude above 90") << QPointF(95, 10) << company;
        QTest::newRow("longitude above 180") << QPointF(45, 200) << company;
        QTest::newRow("bounds included") << QPointF(-90, 180) << QPointF(-90, 180);
        // Just past the limit, while exactly -90 in the row above is still accepted.
        QTest::newRow("latitude below -90") << QPointF(-90.0001, 0) << company;
        QTest::newRow("ordinary") << QPointF(43.3, 5.4) << QPointF(43.3, 5.4);
    }
    void centreTarget()
    {
        QFETCH(QPointF, point);
        QFETCH(QPointF, expected);
        QCOMPARE(MapScripts::centreTarget(point, QPointF(48.85, 2.35)), expected);
    }

    void pageFillsItsPlaceholdersOnce()
    {
        MapScripts::PageParameters p;
        // A company at 0,0 counts as having no position, so $P1 and $P2 take the default 46.5 and
        // 2.5.
        p.companyPosition = QPointF(0, 0);
        p.defaultPosition = QPointF(46.5, 2.5);
        p.startPoint = QPointF(45.75, 4.85);
        // The key is percent-encoded for the URL first; the separator is then written as &amp;
        // because the URL sits in an HTML attribute.
        p.scriptUrl = MapScripts::scriptUrl(QUrl("http://127.0.0.1:9/maps/api/js"), "k&y\"<");
        // Contains a placeholder name on purpose. It must appear as escaped text; a second
        // replacement pass would turn it into 46.5.
        p.offlineText = QStringLiteral("Hors ligne <$P1>");
        const QString page = MapScripts::page(
            QStringLiteral("$P1|$P2|$START_LAT,$START_LNG|<script src=\"$MAPS_SCRIPT_URL\"></script>|$OFFLINE_TEXT"),
            p);
        QCOMPARE(page,
            QStringLiteral("46.5|2.5|45.75,4.85|<script src=\"http://127.0.0.1:9/maps/api/js?key=k%26y%22%3C&amp;"
                           "sensor=false\"></script>|Hors ligne &lt;$P1&gt;"));
    }

    void parsePoint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("point") << "46.603354,1.888334" << true;
        // Blanks around either number are tolerated.
        QTest::newRow("blanks") << " 46.6 , -1.8 " << true;
        QTest::newRow("one number") << "46.6" << false;
        QTest::newRow("out of range") << "91,0" << false;
        QTest::newRow("words") << "north,east" << false;
    }
    void parsePoint()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QPointF point;
        // Only the verdict is compared here; the parsed coordinates are not.
        QCOMPARE(MapScripts::parsePoint(text, &point), ok);
    }
};

QTEST_MAIN(TestMapScripts)
#include "tst_mapscripts.moc"
