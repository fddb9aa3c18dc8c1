/*
 * Feeds fixed records, addresses and search results to the directory's logic functions and
 * compares what comes back with exact strings, numbers and flags. Qt Test runs each slot ending in
 * _data first, then calls the slot of the same base name once per row, with QFETCH reading that
 * row's columns by name and type. Every case builds its own records, so no state passes from one
 * to the next and their order does not matter. The companies are made with a null store pointer,
 * so these cases have no database behind them.
 */
#include "directory/directorylogic.h"
#include "store/societe.h"

#include <QtTest>

// The contacts dialog's entry texts, the finder's rules and the address
// dialog's pre-fill and refusal, without windows.
class TestDirectoryLogic : public QObject
{
    Q_OBJECT
private slots:
    void entryText_data()
    {
        QTest::addColumn<uint>("idCloud");
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colString");
        // The u suffix matters: Qt Test checks each value's type against its column when the row
        // is filled, and a plain 57 is an int, not the uint declared above. The city is stored as
        // PARIS CEDEX and expected in lower case, while the mail keeps its capitals.
        QTest::newRow("cloud laboratory with mail") << 57u << "Contact@Labo.example"
                                                    << "\nLabo Alpha\n   Prothèses\n   2 Rue Basse\n   75011 paris "
                                                       "cedex\n   +33 1 02\n   Contact@Labo.example\n"
                                                    << "57;12;Labo Alpha";
        // Without a mail the text still ends with the three-space indent of the mail line, but
        // with no line break after it. A cloud id of 0 is written out as 0, so the string keeps
        // its three fields.
        QTest::newRow("hand-entered, no mail") << 0u << ""
                                               << "\nLabo Alpha\n   Prothèses\n   2 Rue Basse\n   75011 paris cedex\n"
                                                  "   +33 1 02\n   "
                                               << "0;12;Labo Alpha";
    }
    void entryText()
    {
        QFETCH(uint, idCloud);
        QFETCH(QString, mail);
        QFETCH(QString, text);
        QFETCH(QString, colString);
        ContactRecord c;
        c.IdContact = 12;
        c.contactIdCloud = idCloud;
        c.contactName = QStringLiteral("Labo Alpha");
        c.contactCplName = QStringLiteral("Prothèses");
        c.adresse = QStringLiteral("2 Rue Basse");
        c.contactZip = QStringLiteral("75011");
        c.contactCity = QStringLiteral("PARIS CEDEX");
        c.contactPhone = QStringLiteral("+33 1 02");
        c.email = mail;
        QCOMPARE(ContactEntry::displayText(c), text);
        QCOMPARE(c.colString(), colString);
        // Parses the row's expected literal, not the output of colString(), so writing and reading
        // are each held to the same format: cloud id, contact id, name, separated by semicolons.
        const ContactEntry::Choice choice = ContactEntry::parse(colString);
        QCOMPARE(choice.idCloud, idCloud);
        QCOMPARE(choice.idContact, 12u);
        QCOMPARE(choice.name, QStringLiteral("Labo Alpha"));
    }

    void webPageRule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("https page") << "https://labo.example/accueil" << true;
        QTest::newRow("http page") << "http://labo.example" << true;
        QTest::newRow("empty") << "" << false;
        // The prefix alone is not enough: an address with nothing after the scheme is refused.
        QTest::newRow("bare https") << "https://" << false;
        QTest::newRow("bare http") << "http://" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("no scheme") << "labo.example" << false;
        QTest::newRow("other scheme") << "ftp://labo.example" << false;
    }
    void webPageRule()
    {
        QFETCH(QString, address);
        QFETCH(bool, loaded);
        QCOMPARE(LaboratoryFinder::isShowableWebPage(address), loaded);
    }

    void searchText()
    {
        QCOMPARE(LaboratoryFinder::searchText(QString()), QString());
        // 150 characters come back as the first 100; the shorter text below comes back unchanged.
        const QString long150 = QString(150, QLatin1Char('a'));
        QCOMPARE(LaboratoryFinder::searchText(long150), QString(100, QLatin1Char('a')));
        QCOMPARE(LaboratoryFinder::searchText(QStringLiteral("Alpha")), QStringLiteral("Alpha"));
    }

    void rowsOfAResult()
    {
        LaboratoryColumns result;
        // The result is stored by column: index i of each list belongs to row i, so the lists must
        // have equal lengths. Two values per column give two rows.
        result[QStringLiteral("idSocieteCloud")] = { 7, 3 };
        result[QStringLiteral("nom")] = { "Labo A", "Labo B" };
        result[QStringLiteral("complement_nom")] = { "cpl", "" };
        result[QStringLiteral("adresse")] = { "1 rue", "2 rue" };
        result[QStringLiteral("code_postal")] = { "69001", "75011" };
        result[QStringLiteral("ville")] = { "Lyon", "Paris" };
        result[QStringLiteral("lat")] = { 45764043, -1234567 };
        result[QStringLiteral("lon")] = { 4835659, 2000000 };
        const QList<marketRow> rows = LaboratoryFinder::rows(result);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).value("nom").toString(), QStringLiteral("Labo B"));
        QCOMPARE(LaboratoryFinder::entryText(rows.at(0)), QStringLiteral("Labo A\ncpl\n1 rue\n69001 Lyon"));
        QCOMPARE(LaboratoryFinder::addressText(rows.at(1)), QStringLiteral("2 rue 75011 Paris"));
        // Coordinates arrive as whole millionths of a degree, and latitude becomes x, longitude y:
        // -1234567 gives -1.234567 and 2000000 gives 2.0. The expected latitude is rounded to
        // float first because the result has single precision, and the plain double would differ
        // by more than the comparison tolerates.
        QCOMPARE(LaboratoryFinder::position(rows.at(1)), QPointF(double(-1.234567f), 2.0));
        QVERIFY(LaboratoryFinder::rows(LaboratoryColumns()).isEmpty());
    }

    void prefill_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("street");
        QTest::addColumn<QString>("paysPlaceholder");
        QTest::addColumn<QString>("ruePlaceholder");
        QTest::addColumn<QString>("marker");
        // Both rows use the same country, town and street, so only the type in the raw data
        // decides the outcome. A route fills the placeholders and marks the street; a locality
        // leaves them empty and marks town and country.
        QTest::newRow("street address") << "<type>route</type>" << true << "France"
                                        << "10 Rue de Rivoli, Paris"
                                        << "10 Rue de Rivoli";
        QTest::newRow("town only") << "<type>locality</type>" << false << ""
                                   << ""
                                   << "Paris France";
    }
    void prefill()
    {
        QFETCH(QString, raw);
        QFETCH(bool, street);
        QFETCH(QString, paysPlaceholder);
        QFETCH(QString, ruePlaceholder);
        QFETCH(QString, marker);
        societe company(nullptr);
        // Checked before any field is set: a company with no raw address data has nothing to
        // pre-fill.
        QVERIFY(!CompanyAddress::prefill(company).hasAddress);
        company.rawAdresseData = raw;
        company.pays = QStringLiteral("France");
        company.ville = QStringLiteral("Paris");
        company.adresse = QStringLiteral("10 Rue de Rivoli");
        const CompanyAddress::Prefill p = CompanyAddress::prefill(company);
        QVERIFY(p.hasAddress);
        QCOMPARE(p.streetAddress, street);
        QCOMPARE(p.paysPlaceholder, paysPlaceholder);
        QCOMPARE(p.ruePlaceholder, ruePlaceholder);
        QCOMPARE(p.markerText, marker);
    }

    void applyRefusesPositionsThatAreNoNumbers_data()
    {
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lon");
        QTest::addColumn<bool>("applied");
        QTest::newRow("numbers") << "48.8606"
                                 << "-2.33764" << true;
        QTest::newRow("latitude text") << "abc"
                                       << "2.3" << false;
        QTest::newRow("empty longitude") << "48.8"
                                         << "" << false;
        // Qt's text-to-double conversion accepts inf, so a successful conversion is not proof of a
        // usable position.
        QTest::newRow("infinite") << "inf"
                                  << "2.3" << false;
    }
    void applyRefusesPositionsThatAreNoNumbers()
    {
        QFETCH(QString, lat);
        QFETCH(QString, lon);
        QFETCH(bool, applied);
        societe company(nullptr);
        // Marker values that differ from the incoming data, so a refused call that had already
        // written something would show. With the empty longitude row, the latitude is valid and
        // must still not be stored.
        company.lat = 1.5;
        company.pays = QStringLiteral("Avant");
        const AdresseData data { "<raw/>", "France", "Paris", "75001", "10 Rue de Rivoli", lat, lon, "pid" };
        QString why;
        QCOMPARE(CompanyAddress::apply(company, data, &why), applied);
        if (applied) {
            QCOMPARE(company.pays, QStringLiteral("France"));
            // Compared as doubles: a detour through float would shift 48.8606 enough to fail here.
            QCOMPARE(company.lat, 48.8606);
            QCOMPARE(company.lon, -2.33764);
            QCOMPARE(company.idPlace, QStringLiteral("pid"));
        } else {
            QVERIFY(why.contains(QStringLiteral("not a number")));
            QCOMPARE(company.lat, 1.5);
            QCOMPARE(company.pays, QStringLiteral("Avant"));
        }
    }
};

// Starts a QCoreApplication without the GUI, so a case added here cannot create widgets.
QTEST_GUILESS_MAIN(TestDirectoryLogic)
#include "tst_directorylogic.moc"
