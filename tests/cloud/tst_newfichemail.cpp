/*
 * Checks the HTML body and the subject that NewFicheMail builds, with no mail sent. The helpers
 * serialise the order and the teeth into the byte arrays a CloudSendParams carries, and cut single
 * list items back out of the finished HTML. The table-driven test feeds those bytes in row by row
 * and compares whole items, label included. Two further tests cover markup in names and the dated
 * subject. Each test builds its own input, so their order does not matter.
 */
#include "cloud/newfichemail.h"
#include "store/cloudsendparams.h"

#include <QDataStream>
#include <QtTest>

namespace
{
// The stream version is pinned because the encoding of Qt types can change between versions; these
// bytes must stay in the Qt 5.0 form whatever Qt builds the test.
QByteArray order(const QStringList& items)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_0);
    stream << items;
    return bytes;
}

// A count comes first, then each tooth, all as 32-bit integers: three teeth give 16 bytes.
QByteArray teethBytes(const QList<qint32>& teeth)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(teeth.size());
    for (qint32 t : teeth)
        stream << t;
    return bytes;
}

// The text of one list item of the body.
QString item(const QString& html, const QString& label)
{
    const int start = html.indexOf(QStringLiteral("<li>") + label);
    // This marker matches no expected value, so a missing item fails the comparison and shows why.
    if (start < 0)
        return QStringLiteral("<no item>");
    const int end = html.indexOf(QStringLiteral("</li>"), start);
    // The opening tag is four characters long: they are skipped at the start and taken off the
    // length too.
    return html.mid(start + 4, end - start - 4);
}
} // namespace

// The laboratory's notification mail built from a case to send.
class tst_NewFicheMail : public QObject
{
    Q_OBJECT

private slots:
    void body_data();
    void body();
    void escapesNames();
    void subject();
};

void tst_NewFicheMail::body_data()
{
    QTest::addColumn<bool>("details");
    QTest::addColumn<QByteArray>("typeCommande");
    QTest::addColumn<QByteArray>("listeDents");
    QTest::addColumn<int>("idDent");
    QTest::addColumn<int>("exigence");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("teeth");
    QTest::addColumn<QString>("strat");
    QTest::addColumn<QString>("delivery");

    const QByteArray fixed = order({ "11", "x" });
    // Both sources of teeth are filled here and the list wins over 1121; each tooth is followed by
    // a space, the last one included.
    QTest::newRow("fixed, teeth list, Faible")
        << true << fixed << teethBytes({ 11, 21, 22 }) << 1121 << 0 << "Prothèse conjointe"
        << "11 21 22 "
        << "Faible"
        << "15/02/2021";
    // With no list the tooth comes from idDent, whose first two digits are expected: 1121 gives
    // 11, and 2311 below gives 23.
    QTest::newRow("removable, id_dent, Standard")
        << true << order({ "22" }) << QByteArray() << 1121 << 1 << "Prothèse adjointe"
        << "11"
        << "Standard"
        << "15/02/2021";
    QTest::newRow("kind 1 and 2 too") << true << order({ "1" }) << QByteArray() << 2311 << 2 << "Prothèse conjointe"
                                      << "23"
                                      << "Forte"
                                      << "15/02/2021";
    QTest::newRow("kind 2") << true << order({ "2" }) << QByteArray() << 2311 << 2 << "Prothèse adjointe"
                            << "23"
                            << "Forte"
                            << "15/02/2021";
    // A kind or an exigence outside the known ones leaves its text empty, and the rest of the mail
    // is still built.
    QTest::newRow("unknown kind 5, exigence 3") << true << order({ "5" }) << QByteArray() << 1121 << 3 << ""
                                                << "11"
                                                << ""
                                                << "15/02/2021";
    QTest::newRow("empty order") << true << QByteArray() << QByteArray() << 1121 << 1 << ""
                                 << "11"
                                 << "Standard"
                                 << "15/02/2021";
    // The count announces five teeth and none follow. The item must stay empty, not fall back on
    // the 11 that idDent would give.
    QTest::newRow("damaged teeth list") << true << fixed << QByteArray("\x00\x00\x00\x05", 4) << 1121 << 1
                                        << "Prothèse conjointe"
                                        << ""
                                        << "Standard"
                                        << "15/02/2021";
    QTest::newRow("no details: labels alone") << false << fixed << teethBytes({ 11 }) << 1121 << 0 << ""
                                              << ""
                                              << ""
                                              << "";
}

void tst_NewFicheMail::body()
{
    QFETCH(bool, details);
    QFETCH(QByteArray, typeCommande);
    QFETCH(QByteArray, listeDents);
    QFETCH(int, idDent);
    QFETCH(int, exigence);
    QFETCH(QString, type);
    QFETCH(QString, teeth);
    QFETCH(QString, strat);
    QFETCH(QString, delivery);

    CloudSendParams p;
    p.ints[CloudSendParams::IdDent] = idDent;
    p.ints[CloudSendParams::Exigence] = exigence;
    p.bytes[CloudSendParams::TypeCommande] = typeCommande;
    p.bytes[CloudSendParams::ListeDents] = listeDents;
    p.dates[CloudSendParams::DateDeliver] = QDateTime(QDate(2021, 2, 15), QTime(0, 0), Qt::UTC);
    p.strings[CloudSendParams::NomSociete1] = QStringLiteral("Cabinet Dupont");
    p.strings[CloudSendParams::PraticienName] = QStringLiteral("Dr. Dupont Anne");
    // Left unset, the four order items keep their labels without values, while the company and
    // practitioner are still expected in full.
    if (details)
        p.strings[CloudSendParams::SendCommandByMail] = QStringLiteral("sendCommandByMail");
    const QString html = NewFicheMail::body(p, QStringLiteral("dd/MM/yyyy"));

    QCOMPARE(item(html, "Date de livraison"), "Date de livraison : " + delivery);
    QCOMPARE(item(html, "Type de prothèse"), "Type de prothèse : " + type);
    QCOMPARE(item(html, "Dent(s)"), "Dent(s) : " + teeth);
    QCOMPARE(item(html, "Stratification"), "Stratification demandée : " + strat);
    QCOMPARE(item(html, "Société"), QStringLiteral("Société : Cabinet Dupont"));
    QCOMPARE(item(html, "Praticien"), QStringLiteral("Praticien : Dr. Dupont Anne"));
    QVERIFY(!html.contains(QLatin1Char('#')));
    QVERIFY(html.contains(QStringLiteral("vous a envoyé un fichier Kelvorante™")));
}

void tst_NewFicheMail::escapesNames()
{
    CloudSendParams p;
    p.strings[CloudSendParams::NomSociete1] = QStringLiteral("<script>alert(1)</script> & Co");
    p.strings[CloudSendParams::PraticienName] = QStringLiteral("Dr. \"O'Neil\" <img src=x>");
    const QString html = NewFicheMail::body(p, QStringLiteral("dd/MM/yyyy"));
    QVERIFY(!html.contains(QStringLiteral("<script>")));
    QVERIFY(!html.contains(QStringLiteral("<img")));
    // The two checks above would also pass if the names were dropped; these prove that they are
    // kept, escaped once. The apostrophe stays as it is.
    QVERIFY(html.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co")));
    QVERIFY(html.contains(QStringLiteral("Praticien : Dr. &quot;O'Neil&quot; &lt;img src=x&gt;")));
}

void tst_NewFicheMail::subject()
{
    // Month and day are padded to two digits, so 2 March gives 03.02.
    QCOMPARE(NewFicheMail::subject(QDate(2021, 3, 2)), QStringLiteral("Kelvorante™ Cloud - 2021.03.02"));
}

QTEST_GUILESS_MAIN(tst_NewFicheMail)
#include "tst_newfichemail.moc"
