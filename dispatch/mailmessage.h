#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QString>

// The documents of an order mail: the order PDF and the four patient photos.
// An empty array means the document is absent.
struct OrderMail {
    QByteArray pdf;
    QByteArray facePhoto;
    QByteArray smilePhoto;
    QByteArray retractorPhoto1;
    QByteArray retractorPhoto2;
};

// Everything one mail is made of, before it goes on the wire.
struct MailContent {
    enum class Kind { Text, Html, Order };

    Kind kind = Kind::Text;
    QString from;
    QString to;
    QString subject;
    QString body;
    // Order mail only: the PDF always when present, the photos when withPhotos.
    OrderMail documents;
    bool withPhotos = false;
    // Header values; an invalid date or an empty id is made from the clock.
    QDateTime date;
    QString messageId;
};

// Builds mail text for the SMTP client. Pure functions: no socket, no state.
class MailMessage
{
    Q_DECLARE_TR_FUNCTIONS(MailMessage)
public:
    static constexpr int Base64LineLength = 76;

    // Whether an address or a subject can be written into a command or a
    // header as it stands: no CR, LF, and for an address no "<" or ">".
    static bool isSafeAddress(const QString& address);
    static bool isSafeSubject(const QString& subject);

    // The attachment file names, in the order the parts leave.
    static QString pdfFileName();
    static QString photoFileName(int index); // 0 face, 1 smile, 2 and 3 retractor

    // The whole message with LF line ends (headers, text part, attachments,
    // closing boundary), then wire form: CR LF line ends and dot-stuffing.
    static QByteArray build(const MailContent& content);

    // LF (or CR LF) line ends become CR LF, and every line that begins with a
    // period gets one more in front.
    static QByteArray toWireFormat(const QByteArray& text);

    // A header value: as it stands when it is short printable ASCII, else
    // RFC 2047 encoded words (UTF-8, base64), folded onto continuation lines.
    static QByteArray encodeHeaderText(const QString& text);

    // Base64 of bytes in lines of Base64LineLength characters, each ending with LF.
    static QByteArray base64Lines(const QByteArray& bytes);
};
