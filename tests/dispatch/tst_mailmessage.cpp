/*
 * Builds mails with MailMessage::build() and reads the bytes back through parseMail(), so that
 * headers, parts and attachments are checked as a receiver would find them. orderContent() gives
 * the starting mail and the tests change the fields they are about; verifyWireLines() checks the
 * line ends and lengths of the bytes. toWireFormat() and the address and subject checks are called
 * directly, without a mail. The tests share no state, and a function ending in _data supplies the
 * rows that Qt Test runs through the test of the same name.
 */
#include "dispatch/mailmessage.h"
#include "tests/dispatch/mimeparts.h"

#include <QtTest>

namespace
{

// Leaves the date, the documents and withPhotos at their defaults, so that a mail built from it as
// it stands has the text part alone.
MailContent orderContent()
{
    MailContent c;
    c.kind = MailContent::Kind::Order;
    c.from = QStringLiteral("cabinet@test.example");
    c.to = QStringLiteral("labo@lab.example");
    c.subject = QStringLiteral("Commande 42");
    c.body = QStringLiteral("Bonjour,\nvoici la commande.\n");
    return c;
}

// Every line ends with CR LF, none is longer than 998 characters.
void verifyWireLines(const QByteArray& wire)
{
    // A failed QVERIFY here marks the running test as failed but returns from this helper alone;
    // the caller goes on with its own checks.
    QVERIFY(wire.endsWith("\r\n"));
    int lineStart = 0;
    for (int i = 0; i < wire.size(); ++i) {
        if (wire.at(i) == '\r') {
            QVERIFY2(i + 1 < wire.size() && wire.at(i + 1) == '\n', "CR without LF");
        } else if (wire.at(i) == '\n') {
            QVERIFY2(i > 0 && wire.at(i - 1) == '\r', "LF without CR");
            // The length leaves out the CR LF: for "ab" and its line end the LF is at 3, and 3 - 1
            // - 0 gives 2.
            QVERIFY2(i - 1 - lineStart <= 998, "line over 998 characters");
            lineStart = i + 1;
        }
    }
}

} // namespace

class TestMailMessage : public QObject
{
    Q_OBJECT

private slots:
    void headers();
    void textParts_data();
    void textParts();
    void attachments_data();
    void attachments();
    void longAttachmentLines();
    void wireFormat_data();
    void wireFormat();
    void bodyWithPeriodsAndLongLines();
    void subjectEncoding_data();
    void subjectEncoding();
    void safeAddress_data();
    void safeAddress();
};

void TestMailMessage::headers()
{
    MailContent c = orderContent();
    // A fixed UTC time with one-digit day, hour, minute and second shows the zero padding and the
    // +0000 zone in the Date header.
    c.date = QDateTime(QDate(2026, 3, 9), QTime(8, 5, 7), Qt::UTC);
    const QByteArray wire = MailMessage::build(c);
    const ParsedMail mail = parseMail(wire);

    // The list is compared in order, so a header added, dropped or moved in build() fails here.
    // subjectEncoding() relies on Date following Subject.
    QCOMPARE(mail.headerNames,
        (QList<QByteArray> { "to", "from", "subject", "date", "message-id", "mime-version", "content-type" }));
    QCOMPARE(mail.headers.value("to"), QByteArray("labo@lab.example"));
    QCOMPARE(mail.headers.value("from"), QByteArray("cabinet@test.example"));
    QCOMPARE(mail.headers.value("subject"), QByteArray("Commande 42"));
    QCOMPARE(mail.headers.value("date"), QByteArray("Mon, 09 Mar 2026 08:05:07 +0000"));
    // 36 characters is the length of a UUID without braces, 32 hex digits and 4 hyphens; the part
    // after the @ is the domain of the from address.
    QVERIFY(QRegularExpression(QStringLiteral("^<[0-9a-f-]{36}@test\\.example>$"))
                .match(QString::fromLatin1(mail.headers.value("message-id")))
                .hasMatch());
    QCOMPARE(mail.headers.value("mime-version"), QByteArray("1.0"));
    QCOMPARE(mail.headers.value("content-type"), QByteArray("multipart/mixed; boundary=frontier; charset=\"UTF-8\""));
    QVERIFY(wire.endsWith("\r\n--frontier--\r\n"));
    QVERIFY(mail.closed);
    verifyWireLines(wire);

    // Each message gets its own id.
    QVERIFY(parseMail(MailMessage::build(c)).headers.value("message-id") != mail.headers.value("message-id"));
}

void TestMailMessage::textParts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("test mail") << int(MailContent::Kind::Text) << QByteArray("text/plain; charset=\"UTF-8\"");
    QTest::newRow("notification") << int(MailContent::Kind::Html) << QByteArray("text/html; charset=\"UTF-8\"");
    QTest::newRow("order") << int(MailContent::Kind::Order) << QByteArray("text/plain; charset=\"UTF-8\"");
}

void TestMailMessage::textParts()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, contentType);
    MailContent c = orderContent();
    c.kind = MailContent::Kind(kind);
    // The accents and quotes need UTF-8, the tag must come through unescaped for each kind, and
    // the LF line ends must arrive as CR LF.
    c.body = QStringLiteral("Prothèse : 11 21\n<b>Teinte</b> A2 – « fine »\n");
    // Documents only leave with the order mail.
    c.documents.pdf = "%PDF-1.4 x";
    c.withPhotos = true;
    c.documents.facePhoto = "jpeg";

    const ParsedMail mail = parseMail(MailMessage::build(c));
    QVERIFY(!mail.parts.isEmpty());
    const MimePart text = mail.parts.first();
    QCOMPARE(text.headers.value("content-type"), contentType);
    QCOMPARE(text.headers.value("content-transfer-encoding"), QByteArray("base64"));
    QCOMPARE(QString::fromUtf8(text.decoded()), QStringLiteral("Prothèse : 11 21\r\n<b>Teinte</b> A2 – « fine »\r\n"));
    // An order has its text, the PDF and the face photo, 3 parts; the other kinds drop the
    // documents although they are set.
    QCOMPARE(mail.parts.size(), kind == int(MailContent::Kind::Order) ? 3 : 1);
}

void TestMailMessage::attachments_data()
{
    QTest::addColumn<bool>("withPhotos");
    QTest::addColumn<QList<bool>>("present"); // pdf, face, smile, retractor 1, retractor 2
    QTest::addColumn<QStringList>("names");

    const QList<bool> all { true, true, true, true, true };
    QTest::newRow("PDF and photos") << true << all
                                    << QStringList { "Commande.pdf", "Photo_visage.jpg", "Photo_sourir.jpg",
                                           "Photo_ecarteur_1.jpg", "Photo_ecarteur_2.jpg" };
    QTest::newRow("photos set but not asked") << false << all << QStringList { "Commande.pdf" };
    QTest::newRow("empty PDF") << true << QList<bool> { false, true, true, true, true }
                               << QStringList { "Photo_visage.jpg", "Photo_sourir.jpg", "Photo_ecarteur_1.jpg",
                                      "Photo_ecarteur_2.jpg" };
    QTest::newRow("only the third photo")
        << true << QList<bool> { false, false, false, true, false } << QStringList { "Photo_ecarteur_1.jpg" };
    QTest::newRow("smile and PDF") << true << QList<bool> { true, false, true, false, false }
                                   << QStringList { "Commande.pdf", "Photo_sourir.jpg" };
    QTest::newRow("nothing") << true << QList<bool> { false, false, false, false, false } << QStringList();
}

void TestMailMessage::attachments()
{
    QFETCH(bool, withPhotos);
    QFETCH(QList<bool>, present);
    QFETCH(QStringList, names);

    // The sizes 300, 397, 494, 591 and 688 leave the remainders 0, 1, 2, 0 and 1 when divided by
    // 3, so the three cases of base64 padding occur. Sizes and seeds differ from one document to
    // the next, so a swapped photo shows.
    QList<QByteArray> docs;
    for (int i = 0; i < 5; ++i)
        docs << (present.at(i) ? randomBytes(300 + 97 * i, quint32(i + 1)) : QByteArray());
    MailContent c = orderContent();
    c.withPhotos = withPhotos;
    c.documents = OrderMail { docs[0], docs[1], docs[2], docs[3], docs[4] };
    const QByteArray wire = MailMessage::build(c);
    verifyWireLines(wire);
    const ParsedMail mail = parseMail(wire);

    // The text part comes first, hence the + 1 here and below; a wrong count ends the test before
    // at(i + 1) could run past the list.
    QCOMPARE(mail.parts.size(), names.size() + 1);
    // Expected bytes per name: the photo under its own view's name.
    const QMap<QString, QByteArray> byName { { "Commande.pdf", docs[0] }, { "Photo_visage.jpg", docs[1] },
        { "Photo_sourir.jpg", docs[2] }, { "Photo_ecarteur_1.jpg", docs[3] }, { "Photo_ecarteur_2.jpg", docs[4] } };
    for (int i = 0; i < names.size(); ++i) {
        const MimePart& part = mail.parts.at(i + 1);
        QCOMPARE(part.headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(part.headers.value("content-disposition"), "attachment; filename=" + names.at(i).toUtf8() + ";");
        QCOMPARE(part.headers.value("content-transfer-encoding"), QByteArray("base64"));
        QCOMPARE(part.decoded(), byName.value(names.at(i)));
    }
}

void TestMailMessage::longAttachmentLines()
{
    MailContent c = orderContent();
    c.documents.pdf = randomBytes(200000, 7);
    const QByteArray wire = MailMessage::build(c);
    verifyWireLines(wire);
    const ParsedMail mail = parseMail(wire);
    QCOMPARE(mail.parts.size(), 2);
    // 200000 bytes make 266668 base64 characters: 3508 lines of 76 and one of 60. Splitting at LF
    // keeps the CR on a line and adds one piece after the last LF, so the loop stops two pieces
    // before the end.
    const QList<QByteArray> lines = mail.parts.at(1).rawBody.split('\n');
    // Full lines of 76 characters, the last one shorter.
    for (int i = 0; i + 2 < lines.size(); ++i)
        QCOMPARE(lines.at(i).size(), 76 + 1); // with its CR
    QVERIFY(lines.at(lines.size() - 2).size() <= 77);
    QCOMPARE(mail.parts.at(1).decoded(), c.documents.pdf);
}

void TestMailMessage::wireFormat_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("LF to CR LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("CR LF kept") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    // A lone period ends the message in SMTP, so a period that starts a line is doubled; the
    // receiving server takes the extra one off.
    QTest::newRow("lone period") << QByteArray("a\n.\nb\n") << QByteArray("a\r\n..\r\nb\r\n");
    QTest::newRow("period then text") << QByteArray(".net\n") << QByteArray("..net\r\n");
    // One period is added whatever follows the first: two become three, not four.
    QTest::newRow("two periods") << QByteArray("..\n") << QByteArray("...\r\n");
    QTest::newRow("period after CR LF") << QByteArray("x\r\n.\r\n") << QByteArray("x\r\n..\r\n");
    QTest::newRow("period inside a line") << QByteArray("a.b.\n") << QByteArray("a.b.\r\n");
    QTest::newRow("no final line end") << QByteArray("a\n.b") << QByteArray("a\r\n..b");
}

void TestMailMessage::wireFormat()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, wire);
    QCOMPARE(MailMessage::toWireFormat(text), wire);
}

void TestMailMessage::bodyWithPeriodsAndLongLines()
{
    // A body line of one period, one starting with a period, one of 5000
    // characters and one that reads as the boundary: the body decodes to
    // itself and no line of the message is a lone period or the boundary.
    MailContent c = orderContent();
    const QString longLine(5000, QLatin1Char('x'));
    c.body = QStringLiteral(".\n.cache\n") + longLine + QStringLiteral("\n--frontier--\n--frontier\nfin");
    const QByteArray wire = MailMessage::build(c);
    verifyWireLines(wire);
    QCOMPARE(wire.count("\r\n.\r\n"), 0);
    // The mail has one part, so one opening and one closing boundary; a higher count would mean
    // that the body's own lines reached the wire as they are.
    QCOMPARE(wire.count("\r\n--frontier\r\n"), 1);
    QCOMPARE(wire.count("\r\n--frontier--\r\n"), 1);
    const ParsedMail mail = parseMail(wire);
    QCOMPARE(QString::fromUtf8(mail.parts.first().decoded()),
        QStringLiteral(".\r\n.cache\r\n") + longLine + QStringLiteral("\r\n--frontier--\r\n--frontier\r\nfin"));
}

void TestMailMessage::subjectEncoding_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("asItStands");
    QTest::newRow("ascii") << QStringLiteral("Commande 42 - 2026.03.09") << true;
    QTest::newRow("accents") << QStringLiteral("Kelvorante™ test Email - prothèse") << false;
    // Sent as it stands, this ASCII subject would be decoded by the receiver into other text, so
    // it has to be encoded itself.
    QTest::newRow("looks encoded") << QStringLiteral("=?UTF-8?B?eA==?=") << false;
    QTest::newRow("long accents") << QString(QStringLiteral("Dent n°11 à éclaircir ")).repeated(12) << false;
    // The tooth lies outside the BMP and takes two UTF-16 units; a long subject split between them
    // would not decode to the same text.
    QTest::newRow("astral characters") << QString(QStringLiteral("🦷é")).repeated(40) << false;
    QTest::newRow("long ascii") << QString(QStringLiteral("Commande ")).repeated(20) << false;
    QTest::newRow("empty") << QString() << true;
}

void TestMailMessage::subjectEncoding()
{
    QFETCH(QString, subject);
    QFETCH(bool, asItStands);
    MailContent c = orderContent();
    c.subject = subject;
    const QByteArray wire = MailMessage::build(c);
    verifyWireLines(wire);
    const QByteArray header = parseMail(wire).headers.value("subject");
    if (asItStands)
        QCOMPARE(header, subject.toLatin1());
    QCOMPARE(decodeHeader(header), subject);
    // Only ASCII goes into the header, on lines of at most 78 characters.
    const int start = wire.indexOf("Subject:");
    const QByteArray block = wire.mid(start, wire.indexOf("\r\nDate:") - start);
    // char may be signed, and a byte over 0x7F would then be negative and pass the comparison;
    // uchar prevents that.
    for (const char ch : block)
        QVERIFY(uchar(ch) < 0x80);
    for (const QByteArray& line : block.split('\n'))
        QVERIFY2(line.trimmed().size() <= 78, line.constData());
}

void TestMailMessage::safeAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << QStringLiteral("labo@lab.example") << true;
    QTest::newRow("CR LF") << QStringLiteral("labo@lab.example\r\nRCPT TO:<x@y.example>") << false;
    QTest::newRow("LF") << QStringLiteral("labo@lab.example\nBcc: x@y.example") << false;
    QTest::newRow("CR") << QStringLiteral("labo@lab.example\r") << false;
    // The envelope puts the address between angle brackets, so a bracket inside it would end it
    // early.
    QTest::newRow("angle brackets") << QStringLiteral("labo@lab.example> SIZE=1") << false;
    QTest::newRow("opening bracket") << QStringLiteral("<labo@lab.example") << false;
}

void TestMailMessage::safeAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, safe);
    QCOMPARE(MailMessage::isSafeAddress(address), safe);
    // The same strings serve as subjects, where line ends alone are refused: the rows with a
    // bracket and no line end fail as addresses and pass as subjects.
    QCOMPARE(MailMessage::isSafeSubject(address), !address.contains('\r') && !address.contains('\n'));
}

// No window or font is needed here, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestMailMessage)
#include "tst_mailmessage.moc"
