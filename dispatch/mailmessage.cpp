/*
 * Turns a MailContent into the bytes sent after the SMTP DATA command. build writes the headers,
 * the text part and, for an order, the attachments, all with LF line ends, and passes the result
 * through toWireFormat once at the end. The address and subject checks are not made by build:
 * Smtp::send runs them first, then adds the final period line itself.
 */
#include "dispatch/mailmessage.h"

#include <QDebug>
#include <QLocale>
#include <QUuid>

namespace
{

// A fixed word is enough because each part's content is base64, whose alphabet has no "-", so no
// content line can read as "--frontier".
const QByteArray Boundary = "frontier";

// Longest run of UTF-8 bytes per encoded word: 39 bytes give 52 base64
// characters, so "Subject: =?UTF-8?B?...?=" stays within 78.
constexpr int EncodedWordBytes = 39;

bool isShortPrintableAscii(const QString& text)
{
    // Plain text holding "=?" could be taken for an encoded word by the reader, so it is encoded
    // too.
    if (text.size() > 70 || text.contains(QLatin1String("=?")))
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

QByteArray rfc2822Date(const QDateTime& when)
{
    // Converting to UTC is what makes the constant "+0000" true. The C locale keeps day and month
    // names in English, as mail headers require, whatever the user's language.
    const QDateTime utc = (when.isValid() ? when : QDateTime::currentDateTimeUtc()).toUTC();
    return QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0000";
}

QByteArray messageId(const MailContent& content)
{
    // A given id is written unchanged, so it must bring its own angle brackets.
    if (!content.messageId.isEmpty())
        return content.messageId.toUtf8();
    QString domain = content.from.section(QLatin1Char('@'), 1).trimmed();
    if (domain.isEmpty())
        domain = QStringLiteral("localhost");
    return "<" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" + domain.toUtf8() + ">";
}

void addAttachment(QByteArray& out, const QByteArray& bytes, const QString& fileName)
{
    // An absent document leaves no part at all, so the recipient never sees an empty attachment.
    if (bytes.isEmpty())
        return;
    out += "--" + Boundary + "\n";
    out += "Content-Type: application/octet-stream\n";
    // The name is written without quotes, so translated file names must stay free of spaces.
    out += "Content-Disposition: attachment; filename=" + fileName.toUtf8() + ";\n";
    out += "Content-Transfer-Encoding: base64\n";
    out += "\n";
    out += MailMessage::base64Lines(bytes);
}

} // namespace

// Smtp writes the address between "<" and ">" in its commands, where a ">" would end it early and
// a line break would start another command. An empty address passes, so the caller tests for that
// separately.
bool MailMessage::isSafeAddress(const QString& address)
{
    for (const QChar c : address) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    }
    return true;
}

bool MailMessage::isSafeSubject(const QString& subject)
{
    return !subject.contains(QLatin1Char('\r')) && !subject.contains(QLatin1Char('\n'));
}

QString MailMessage::pdfFileName()
{
    return tr("Commande") + QStringLiteral(".pdf");
}

// build relies on this numbering to match each photo with its name; any other index gives an empty
// string.
QString MailMessage::photoFileName(int index)
{
    switch (index) {
    case 0:
        return tr("Photo_visage") + QStringLiteral(".jpg");
    case 1:
        return tr("Photo_sourir") + QStringLiteral(".jpg");
    case 2:
        return tr("Photo_ecarteur_1") + QStringLiteral(".jpg");
    case 3:
        return tr("Photo_ecarteur_2") + QStringLiteral(".jpg");
    default:
        return QString();
    }
}

// 57 bytes make exactly one line of 76 characters; 58 bytes make 80 characters, so a line of 76
// and one of 4. Empty input gives no line.
QByteArray MailMessage::base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / Base64LineLength + 1);
    for (int at = 0; at < encoded.size(); at += Base64LineLength) {
        out += encoded.mid(at, Base64LineLength);
        out += '\n';
    }
    return out;
}

QByteArray MailMessage::encodeHeaderText(const QString& text)
{
    if (isShortPrintableAscii(text))
        return text.toLatin1();

    // Cut between characters (never inside a UTF-8 sequence or a surrogate
    // pair) so that every encoded word decodes on its own.
    QList<QByteArray> words;
    QByteArray chunk;
    for (int i = 0; i < text.size(); ++i) {
        QString one(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            one += text.at(++i);
        const QByteArray bytes = one.toUtf8();
        // With 20 letters "é" of 2 bytes each, 19 fill 38 bytes; the twentieth would make 40, over
        // 39, so it opens a second word.
        if (!chunk.isEmpty() && chunk.size() + bytes.size() > EncodedWordBytes) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty() || words.isEmpty())
        words << chunk;

    QByteArray out;
    for (int i = 0; i < words.size(); ++i) {
        // The leading space marks a continuation of the same header. Readers drop the white space
        // between two encoded words, so the text joins up without a gap.
        if (i > 0)
            out += "\n ";
        out += "=?UTF-8?B?" + words.at(i).toBase64() + "?=";
    }
    return out;
}

// Must run only once on a message: a second pass would double the leading periods again.
QByteArray MailMessage::toWireFormat(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 38 + 16);
    bool lineStart = true;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            continue; // the LF that follows writes the line end
        // The server takes one leading period off each line, and a line with a period alone would
        // end the message. ".a" leaves as "..a".
        if (lineStart && c == '.')
            out += '.';
        if (c == '\n') {
            out += "\r\n";
            lineStart = true;
            continue;
        }
        out += c;
        lineStart = false;
    }
    return out;
}

QByteArray MailMessage::build(const MailContent& content)
{
    QByteArray out;
    out += "To: " + content.to.toUtf8() + "\n";
    out += "From: " + content.from.toUtf8() + "\n";
    out += "Subject: " + encodeHeaderText(content.subject) + "\n";
    out += "Date: " + rfc2822Date(content.date) + "\n";
    out += "Message-ID: " + messageId(content) + "\n";
    out += "MIME-Version: 1.0\n";
    out += "Content-Type: multipart/mixed; boundary=" + Boundary + "; charset=\"UTF-8\"\n";
    out += "\n";

    // The text in base64: no line of it can be too long, start with a period
    // or read as the boundary.
    QString body = content.body;
    // Going through LF first keeps an existing CR LF from becoming CR CR LF. The line ends are set
    // before encoding because toWireFormat cannot reach those inside the base64.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    out += "--" + Boundary + "\n";
    out += content.kind == MailContent::Kind::Html ? "Content-Type: text/html; charset=\"UTF-8\"\n"
                                                   : "Content-Type: text/plain; charset=\"UTF-8\"\n";
    out += "Content-Transfer-Encoding: base64\n";
    out += "\n";
    out += base64Lines(body.toUtf8());
    out += "\n";

    // Documents set on a text or HTML mail are ignored.
    if (content.kind == MailContent::Kind::Order) {
        const OrderMail& d = content.documents;
        if (!d.pdf.isEmpty())
            qDebug() << " Adding order numeric format";
        addAttachment(out, d.pdf, pdfFileName());
        if (content.withPhotos) {
            addAttachment(out, d.facePhoto, photoFileName(0));
            addAttachment(out, d.smilePhoto, photoFileName(1));
            addAttachment(out, d.retractorPhoto1, photoFileName(2));
            addAttachment(out, d.retractorPhoto2, photoFileName(3));
        }
    }
    // The trailing "--" marks the end of the last part.
    out += "--" + Boundary + "--\n";
    return toWireFormat(out);
}
