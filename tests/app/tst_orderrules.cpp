// The rules behind the order deadlines of the case list and the text of the
// box "Nouvelle commande", without a window: which action a row's age calls
// for on each side, the closing summary, and what the laboratory is shown of
// an order before it takes it.
#include "order/commanderecord.h"
#include "order/orderdeadlines.h"
#include "order/receivedorder.h"
#include "order/toothnumbering.h"

#include <QtTest>

using namespace OrderDeadlines;

namespace
{
// The positions matter: each expected list in decisionTable_data holds one entry per age here, in
// this order, so a day added or moved means editing those lists too. The values sit on both sides
// of the changes: for a received order 2 is still quiet and 3 warns, 9 warns and 10 decides, 29
// decides and 30 goes under the bar.
const QList<int> Days = { 2, 3, 5, 9, 10, 15, 29, 30 };

// One word per decision: "-" nothing; "W1:7" a warning with the days left;
// "decide", "reject", "bar" (rejection under the loading bar), "validate",
// "archive"; "+clock" when the button takes the clock icon.
QString describe(const Decision& d)
{
    QString text;
    switch (d.action) {
    case Action::None:
        text = QStringLiteral("-");
        break;
    case Action::Warn:
        // The number is the distance from Warning::None, so the words W1 to W5 hold only while the
        // enumerators follow None in that order without gaps.
        text = QStringLiteral("W%1").arg(int(d.warning) - int(Warning::None));
        // Only these three warnings carry a countdown. W3 and W5 are printed bare, so their
        // daysLeft is not compared by the table.
        if (d.warning == Warning::W1 || d.warning == Warning::W2 || d.warning == Warning::W4)
            text += QStringLiteral(":%1").arg(d.daysLeft);
        break;
    case Action::Decide:
        text = QStringLiteral("decide");
        break;
    case Action::Reject:
        text = QStringLiteral("reject");
        break;
    case Action::RejectUnderBar:
        text = QStringLiteral("bar");
        break;
    case Action::Validate:
        text = QStringLiteral("validate");
        break;
    case Action::Archive:
        text = QStringLiteral("archive");
        break;
    }
    // Appended whatever the action, so an icon set beside an action that should have none shows up
    // as a mismatch, for instance "-+clock" against "-".
    if (d.clockIcon)
        text += QStringLiteral("+clock");
    return text;
}

// The order that the box tests share. Its values reappear word for word in the expected texts of
// boxText_data, so the two change together.
ReceivedOrder::Details sampleOrder()
{
    ReceivedOrder::Details d;
    d.societe = QStringLiteral("Cabinet Blanc");
    d.practitioner = QStringList { QStringLiteral("Martin"), QStringLiteral("Paul") };
    d.dateDeliver = QDateTime(QDate(2021, 4, 2), QTime(0, 0), Qt::UTC);
    d.exigence = 1;
    // The box must name this kind "Prothèse conjointe"; the second field is only filler.
    d.typeCommande = CommandeRecord::compose(CommandeRecord::FixedComplete, { QStringLiteral("x") }).toBytes();
    // Eight teeth, two more than the box writes out, so the expected line ends in "+2...".
    d.teeth = { 11, 12, 13, 14, 15, 16, 17, 18 };
    d.numBonCommande = QStringLiteral("BC-77");
    return d;
}
} // namespace

// Qt Test pairs each function with the one of the same name ending in _data: the latter fills the
// table, then the test runs once per row.
class tst_OrderRules : public QObject
{
    Q_OBJECT
private slots:
    // Days 2, 3, 5, 9, 10, 15, 29, 30 for each state, side and age of the
    // software, with and without the cloud's date.
    void decisionTable_data()
    {
        QTest::addColumn<int>("avancement");
        // The side travels as an int, which needs no metatype registration for the enum;
        // decisionTable casts it back.
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<bool>("dateKnown");
        QTest::addColumn<QStringList>("expected"); // one per day of Days

        struct Row {
            const char* name;
            int avancement;
            Side side;
            bool newer;
            QStringList expected;
        };
        // Built from the size of Days, so the quiet rows follow when an age is added. It also
        // serves as the expected result of each row without a cloud date.
        QStringList nothing;
        for (int i = 0; i < Days.size(); ++i)
            nothing << QStringLiteral("-");
        // The days left count down to the limit. A received order has 10 days: 10 - 3 = 7, 10 - 5
        // = 5, 10 - 9 = 1, then the decision. A taken one has 30: 30 - 15 = 15 and 30 - 29 = 1.
        // With newer set, the outcome at the limit changes: decide becomes reject, validate
        // becomes W3 and archive becomes W5, while "bar" at 30 days stays.
        const QList<Row> rows = {
            { "1 received", 1, Side::Received, false,
                { "-", "W1:7+clock", "W1:5+clock", "W1:1+clock", "decide+clock", "decide+clock", "decide+clock",
                    "bar" } },
            { "1 received newer", 1, Side::Received, true,
                { "-", "W1:7+clock", "W1:5+clock", "W1:1+clock", "reject+clock", "reject+clock", "reject+clock",
                    "bar" } },
            { "1 taken", 1, Side::Taken, false, { "-", "-", "-", "-", "-", "W2:15+clock", "W2:1+clock", "validate" } },
            { "1 taken newer", 1, Side::Taken, true,
                { "-", "-", "-", "-", "-", "W2:15+clock", "W2:1+clock", "W3+clock" } },
            { "1 sent", 1, Side::Sent, false, nothing },
            { "1 sent newer", 1, Side::Sent, true, nothing },
            { "2 at the practice", 2, Side::Sent, false,
                { "-", "-", "W4:5+clock", "W4:1+clock", "archive", "archive", "archive", "archive" } },
            { "2 at the practice newer", 2, Side::Sent, true,
                { "-", "-", "W4:5+clock", "W4:1+clock", "W5+clock", "W5+clock", "W5+clock", "W5+clock" } },
            { "2 at the laboratory", 2, Side::Taken, false, nothing },
            { "2 at the laboratory newer", 2, Side::Taken, true, nothing },
            { "2 received", 2, Side::Received, false, nothing },
            { "0 in preparation", 0, Side::Sent, false, nothing },
            { "4 archived", 4, Side::Sent, false, nothing },
        };
        for (const Row& r : rows) {
            QTest::newRow(r.name) << r.avancement << int(r.side) << r.newer << true << r.expected;
            // The same case with dateKnown false must call for nothing at any age, even where the
            // row above rejects or archives.
            QTest::newRow(QByteArray(r.name).append(", no cloud date").constData())
                << r.avancement << int(r.side) << r.newer << false << nothing;
        }
    }
    void decisionTable()
    {
        QFETCH(int, avancement);
        QFETCH(int, side);
        QFETCH(bool, newer);
        QFETCH(bool, dateKnown);
        QFETCH(QStringList, expected);
        // All ages are gathered before comparing, so a failure names the first differing index,
        // which is the index into Days. The limits are the defaults of Limits(), on which the
        // numbers in the table depend.
        QStringList got;
        for (int days : Days)
            got << describe(decide(Limits(), avancement, Side(side), days, newer, dateKnown));
        QCOMPARE(got, expected);
    }

    void sides_data()
    {
        QTest::addColumn<bool>("ownSent");
        QTest::addColumn<int>("send");
        // The values streamed into this column need the u suffix: Qt Test asserts that each value
        // has exactly the type of its column.
        QTest::addColumn<uint>("user2");
        QTest::addColumn<int>("side");
        QTest::newRow("sent by the company") << true << 1 << 0u << int(Side::Sent);
        QTest::newRow("received, untaken") << false << 1 << 0u << int(Side::Received);
        QTest::newRow("received, taken") << false << 1 << 900u << int(Side::Taken);
        // With send at 0 an order counts as taken even though user2 is 0; only send at 1 with no
        // user2 gives Received.
        QTest::newRow("received, not fetched") << false << 0 << 0u << int(Side::Taken);
    }
    void sides()
    {
        QFETCH(bool, ownSent);
        QFETCH(int, send);
        QFETCH(uint, user2);
        QFETCH(int, side);
        QCOMPARE(int(sideOf(ownSent, send, user2)), side);
    }

    void dayCounts_data()
    {
        QTest::addColumn<QDateTime>("dateModif");
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<int>("days");
        const QDate ref(2021, 3, 31);
        // Calendar dates are subtracted, not elapsed hours: from the 21st at 23:59 to the 31st is
        // 10, though barely more than nine days have passed by the start of the 31st.
        QTest::newRow("late in the day") << QDateTime(QDate(2021, 3, 21), QTime(23, 59), Qt::UTC) << ref << 10;
        QTest::newRow("same day") << QDateTime(QDate(2021, 3, 31), QTime(1, 0), Qt::UTC) << ref << 0;
        // A change dated after the reference gives a negative count, 31 March less 2 April being
        // -2; it is not clamped to 0.
        QTest::newRow("reference earlier") << QDateTime(QDate(2021, 4, 2), QTime(8, 0), Qt::UTC) << ref << -2;
        // A missing date on either side gives 0 rather than a huge or undefined difference.
        QTest::newRow("no change date") << QDateTime() << ref << 0;
        QTest::newRow("no cloud date") << QDateTime(QDate(2021, 1, 1), QTime(8, 0), Qt::UTC) << QDate() << 0;
    }
    void dayCounts()
    {
        QFETCH(QDateTime, dateModif);
        QFETCH(QDate, reference);
        QFETCH(int, days);
        QCOMPARE(dayCount(dateModif, reference), days);
    }

    void texts()
    {
        // The second argument fills the case number and the third the days left; two different
        // values show that they are not swapped.
        QCOMPARE(warningText(Warning::W1, 42, 7),
            QStringLiteral("Le délai d'acceptation de la commande numéro 42 est dépassé.Il vous reste 7 jour(s) pour "
                           "effectuer une action, après quoi elle sera renvoyée à l'expéditeur."));
        QCOMPARE(processingText(42), QStringLiteral("Traitement fiche numero 42"));
    }

    void summary_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("Les fiches suivantes ont changé automatiquement d'état :\n");
        // The summary ends with 48 spaces after its last line break, and the comparison is exact,
        // so they count.
        const QString tail(48, QLatin1Char(' '));
        // The ids go in as 20, 15 and come out as "15 20", since a QMap is walked in key order. No
        // case was validated, so that line is left out altogether.
        QTest::newRow("rejected 20, 15; archived 12")
            << QList<int> { 20, 15, 12 } << QList<int> { Rejected, Rejected, Archived }
            << head + QStringLiteral("Rejetées : 15 20\nArchivées : 12\n") + tail;
        // The kinds come out in a fixed order, rejected, validated, archived, although here the
        // lowest id is the validated one and the highest the archived one.
        QTest::newRow("all three kinds") << QList<int> { 9, 3, 5 } << QList<int> { Archived, Validated, Rejected }
                                         << head + QStringLiteral("Rejetées : 5\nValidées : 3\nArchivées : 9\n") + tail;
    }
    void summary()
    {
        QFETCH(QList<int>, ids);
        QFETCH(QList<int>, kinds);
        QFETCH(QString, text);
        QMap<int, int> changes;
        for (int i = 0; i < ids.size(); ++i)
            changes.insert(ids.at(i), kinds.at(i));
        QCOMPARE(summaryText(changes), text);
    }

    void clockStandIn()
    {
        const QDateTime fixed(QDate(2030, 6, 1), QTime(9, 30));
        // The time is captured by value, so the stored function does not depend on a local
        // variable of this test.
        setClock([fixed] { return fixed; });
        QCOMPARE(now(), fixed);
        QCOMPARE(today(), QDate(2030, 6, 1));
        setClock({});
        // The two clock readings are taken one after the other, hence a tolerance instead of
        // equality.
        QVERIFY(qAbs(now().secsTo(QDateTime::currentDateTime())) < 5);
    }

    // The order box: company and practitioner always, the order details with
    // "prefCommandKV", the order number when the case has one.
    void boxText_data()
    {
        QTest::addColumn<bool>("details");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("practitioner");
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("Une commande vous a été adressée:\n\n\tSociété : Cabinet Blanc");
        const QString doctor = QStringLiteral("\n\tPraticien : Martin Paul");
        // The date is formatted by Qt rather than typed out, so the expectation follows whatever
        // wording Qt gives to TextDate.
        const QString detailLines = QStringLiteral("\n\tDate de livraison : ")
            + QDate(2021, 4, 2).toString(Qt::TextDate)
            + QStringLiteral("\n\tType de prothèse : Prothèse conjointe"
                             "\n\tNuméro(s) dent(s) : 11; 12; 13; 14; 15; 16; +2..."
                             "\n\tStratification demandée : standard");
        const QString numberLine = QStringLiteral("\n\tBon de commande N° BC-77");
        const QStringList martin { QStringLiteral("Martin"), QStringLiteral("Paul") };
        QTest::newRow("details, number") << true << "BC-77" << martin << head + doctor + detailLines + numberLine;
        // The order number does not depend on the details switch: it stays when the details are
        // off.
        QTest::newRow("no details") << false << "BC-77" << martin << head + doctor + numberLine;
        QTest::newRow("no number") << true << "" << martin << head + doctor + detailLines;
        // Two empty names, like the empty list in the next row, drop the whole practitioner line
        // instead of leaving a bare label.
        QTest::newRow("practitioner not found")
            << false << "BC-77" << QStringList { QString(), QString() } << head + numberLine;
        QTest::newRow("cloud unreachable") << false << "" << QStringList() << head;
    }
    void boxText()
    {
        QFETCH(bool, details);
        QFETCH(QString, number);
        QFETCH(QStringList, practitioner);
        QFETCH(QString, text);
        // Only the number and the practitioner vary between rows; the rest of the sample stays, so
        // any other difference in the text comes from the details switch.
        ReceivedOrder::Details d = sampleOrder();
        d.numBonCommande = number;
        d.practitioner = practitioner;
        QCOMPARE(ReceivedOrder::boxText(d, details), text);
    }

    // The decision box at the deadline: always the details, never the number.
    void decisionBoxText()
    {
        // The sample does have a number, BC-77, so its absence is due to the third argument. The
        // quality line must then close the text.
        const QString text = ReceivedOrder::boxText(sampleOrder(), true, false);
        QVERIFY(text.endsWith(QStringLiteral("\n\tStratification demandée : standard")));
        QVERIFY(!text.contains(QStringLiteral("Bon de commande")));
    }

    void teeth_data()
    {
        QTest::addColumn<QList<int>>("fdi");
        QTest::addColumn<bool>("universal");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QList<int>() << false << QString();
        QTest::newRow("one") << QList<int> { 21 } << false << QStringLiteral("21");
        QTest::newRow("six") << QList<int> { 11, 12, 13, 14, 15, 16 } << false
                             << QStringLiteral("11; 12; 13; 14; 15; 16");
        // Six teeth are written out and the rest only counted: 8 - 6 = 2. The row before, with
        // exactly six, gets no suffix.
        QTest::newRow("eight") << QList<int> { 11, 12, 13, 14, 15, 16, 17, 18 } << false
                               << QStringLiteral("11; 12; 13; 14; 15; 16; +2...");
        // On the upper right, FDI 11 to 16 become 8 down to 3; 17 and 18 fall under the count.
        QTest::newRow("eight, universal")
            << QList<int> { 11, 12, 13, 14, 15, 16, 17, 18 } << true << QStringLiteral("8; 7; 6; 5; 4; 3; +2...");
        // FDI positions run from 1 to 8 in each quadrant, so 19 is no tooth. It converts to 0, and
        // teethText prints that 0 rather than skipping it.
        QTest::newRow("outside the chart, universal") << QList<int> { 19 } << true << QStringLiteral("0");
    }
    void teeth()
    {
        QFETCH(QList<int>, fdi);
        QFETCH(bool, universal);
        QFETCH(QString, text);
        QList<int> shown;
        // The conversion is done here, before the call: teethText writes the numbers as it gets
        // them and knows nothing of the notation.
        for (int t : fdi)
            shown << (universal ? fdiToUniversal(t) : t);
        QCOMPARE(ReceivedOrder::teethText(shown), text);
    }

    void kindAndQuality_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QString>("kind");
        // Builds a serialised order whose first field is the kind, the only part that the expected
        // names depend on.
        const auto of = [](int kind) {
            return CommandeRecord(QStringList { QString::number(kind), QStringLiteral("x") }).toBytes();
        };
        QTest::newRow("1") << of(1) << QStringLiteral("Prothèse conjointe");
        QTest::newRow("11") << of(11) << QStringLiteral("Prothèse conjointe");
        QTest::newRow("2") << of(2) << QStringLiteral("Prothèse adjointe");
        QTest::newRow("22") << of(22) << QStringLiteral("Prothèse adjointe");
        // An unknown kind, an empty order and damaged bytes all end in an empty text, so the
        // caller needs no separate error path.
        QTest::newRow("3") << of(3) << QString();
        QTest::newRow("no order") << QByteArray() << QString();
        // The explicit length is needed because the literal starts with a null byte, where the
        // constructor would otherwise stop and give an empty array, the same as the row above.
        QTest::newRow("damaged") << QByteArray("\x00\x00\x00\x05\xff", 5) << QString();
    }
    void kindAndQuality()
    {
        QFETCH(QByteArray, order);
        QFETCH(QString, kind);
        QCOMPARE(ReceivedOrder::prosthesisText(order), kind);
        QCOMPARE(ReceivedOrder::qualityText(0), QStringLiteral("faible"));
        QCOMPARE(ReceivedOrder::qualityText(1), QStringLiteral("standard"));
        QCOMPARE(ReceivedOrder::qualityText(2), QStringLiteral("forte"));
        // A value beyond the known range falls back to the same word as 0.
        QCOMPARE(ReceivedOrder::qualityText(3), QStringLiteral("faible"));
    }

    void reasonIsCut()
    {
        // The input is 200 characters and 150 must remain: 140 "a" and the first 10 "b". The
        // change of letter shows that the start is kept and the end dropped.
        const QString typed = QString(140, QLatin1Char('a')) + QString(60, QLatin1Char('b'));
        QCOMPARE(ReceivedOrder::reasonToSend(typed), QString(140, QLatin1Char('a')) + QString(10, QLatin1Char('b')));
        // A reason shorter than the limit passes unchanged, without padding or a mark.
        QCOMPARE(ReceivedOrder::reasonToSend(QStringLiteral("trop tard")), QStringLiteral("trop tard"));
    }
};

// The guiless variant creates a QCoreApplication only, so the tests run without a display; code
// that builds a widget here would abort.
QTEST_GUILESS_MAIN(tst_OrderRules)
#include "tst_orderrules.moc"
