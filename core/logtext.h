#pragma once

#include <QByteArray>
#include <QString>

// Text that arrives from the network (datagrams, replies, names and fields sent
// by peers) reaches the log as a short excerpt on one line: a peer must not
// decide how long a log line is, how fast the log fills, nor where a line
// ends. Control characters (C0, DEL, C1) and the Unicode line and paragraph
// separators are written as escapes ("\n", "\x85", "\u2028"), so no peer
// text can end a line of the log or of the standard output and begin one that
// looks like the program's own.
constexpr int MaxLoggedPeerChars = 100;

namespace LogText
{
// The escape of code, a character or (asByte) a byte as received; empty when
// it is written as it is. Every byte outside printable ASCII is escaped, so
// that the UTF-8 of a C1 control or a separator is too.
inline QByteArray escapeOf(uint code, bool asByte)
{
    switch (code) {
    case '\n':
        return QByteArrayLiteral("\\n");
    case '\r':
        return QByteArrayLiteral("\\r");
    case '\t':
        return QByteArrayLiteral("\\t");
    default:
        break;
    }
    if (code < 0x20 || code == 0x7f || (code >= 0x80 && (asByte || code <= 0x9f)))
        return "\\x" + QByteArray::number(code, 16).rightJustified(2, '0');
    if (!asByte && (code == 0x2028 || code == 0x2029))
        return "\\u" + QByteArray::number(code, 16);
    return QByteArray();
}
} // namespace LogText

// text whole when it has at most maxChars characters, else its first maxChars
// characters (a surrogate pair is never split) followed by the full length.
// Nothing is escaped: for the program's own messages, which may span lines.
inline QString logCut(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    int kept = qMax(0, maxChars);
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QStringLiteral("... (%1 characters)").arg(text.size());
}

// text with its control characters escaped, whole when that takes at most
// maxChars characters, else its first characters within maxChars (an escape
// or a surrogate pair is never split) followed by the full length.
inline QString logExcerpt(const QString& text, int maxChars)
{
    QString out;
    out.reserve(qMin(text.size(), qMax(0, maxChars)) + 8);
    for (int i = 0; i < text.size();) {
        QString piece = QString::fromLatin1(LogText::escapeOf(text.at(i).unicode(), false));
        int step = 1;
        if (piece.isEmpty()) {
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                step = 2;
            piece = text.mid(i, step);
        }
        if (out.size() + piece.size() > maxChars)
            return out + QStringLiteral("... (%1 characters)").arg(text.size());
        out += piece;
        i += step;
    }
    return out;
}

// The excerpt of a text a peer chose: at most MaxLoggedPeerChars characters.
inline QString logExcerpt(const QString& text)
{
    return logExcerpt(text, MaxLoggedPeerChars);
}

// The same for bytes as received: at most MaxLoggedPeerChars bytes, every
// byte outside printable ASCII escaped.
inline QByteArray logExcerpt(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(qMin(bytes.size(), MaxLoggedPeerChars) + 8);
    for (const char byte : bytes) {
        QByteArray piece = LogText::escapeOf(static_cast<unsigned char>(byte), true);
        if (piece.isEmpty())
            piece = QByteArray(1, byte);
        if (out.size() + piece.size() > MaxLoggedPeerChars)
            return out + "... (" + QByteArray::number(bytes.size()) + " bytes)";
        out += piece;
    }
    return out;
}
