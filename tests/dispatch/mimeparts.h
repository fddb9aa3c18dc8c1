#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>

// Deterministic bytes for attachments.
inline QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

// Reads a delivered mail back: its header block and the parts between the
// "frontier" boundaries, each with its headers and its decoded bytes.
struct MimePart {
    QMap<QByteArray, QByteArray> headers; // name in lower case -> value (folding undone)
    QByteArray rawBody; // as written, CR LF kept
    QByteArray decoded() const
    {
        if (headers.value("content-transfer-encoding").trimmed().toLower() == "base64")
            return QByteArray::fromBase64(QByteArray(rawBody).replace("\r\n", ""));
        return rawBody;
    }
};

struct ParsedMail {
    QMap<QByteArray, QByteArray> headers;
    QList<QByteArray> headerNames; // in order
    QList<MimePart> parts;
    bool closed = false; // the closing boundary was found
};

inline QMap<QByteArray, QByteArray> parseHeaderBlock(const QByteArray& block, QList<QByteArray>* order = nullptr)
{
    QMap<QByteArray, QByteArray> headers;
    QByteArray last;
    for (const QByteArray& line : block.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.left(line.size() - 1) : line;
        if (l.isEmpty())
            continue;
        if ((l.startsWith(' ') || l.startsWith('\t')) && !last.isEmpty()) {
            headers[last] += l; // folded line: keep the blank, as unfolding does
            continue;
        }
        const int colon = l.indexOf(':');
        last = l.left(colon).trimmed().toLower();
        headers.insert(last, l.mid(colon + 1).trimmed());
        if (order)
            *order << last;
    }
    return headers;
}

inline ParsedMail parseMail(const QByteArray& raw)
{
    ParsedMail mail;
    const int headerEnd = raw.indexOf("\r\n\r\n");
    mail.headers = parseHeaderBlock(raw.left(headerEnd), &mail.headerNames);
    const QList<QByteArray> chunks = raw.mid(headerEnd + 4).split('\n');
    MimePart* current = nullptr;
    QByteArray block;
    bool inHeaders = false;
    for (const QByteArray& line : chunks) {
        const QByteArray l = line.endsWith('\r') ? line.left(line.size() - 1) : line;
        if (l == "--frontier" || l == "--frontier--") {
            if (l == "--frontier--")
                mail.closed = true;
            mail.parts << MimePart();
            current = &mail.parts.last();
            inHeaders = true;
            block.clear();
            if (mail.closed) {
                mail.parts.removeLast();
                break;
            }
            continue;
        }
        if (!current)
            continue;
        if (inHeaders) {
            if (l.isEmpty()) {
                current->headers = parseHeaderBlock(block);
                inHeaders = false;
            } else {
                block += l + "\n";
            }
            continue;
        }
        current->rawBody += l + "\r\n";
    }
    return mail;
}

// "=?UTF-8?B?...?=" words (folded or not) back to text; other text as it stands.
inline QString decodeHeader(const QByteArray& value)
{
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    const QString text = QString::fromUtf8(value);
    QByteArray bytes;
    int at = 0;
    bool any = false;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString between = text.mid(at, m.capturedStart() - at);
        if (!any || !between.trimmed().isEmpty())
            bytes += between.toUtf8(); // blanks between two encoded words vanish
        bytes += QByteArray::fromBase64(m.captured(1).toLatin1());
        at = m.capturedEnd();
        any = true;
    }
    bytes += text.mid(at).toUtf8();
    return QString::fromUtf8(bytes);
}
