#pragma once

#include <QByteArray>
#include <QString>

// Text that arrives from the network (datagrams, replies, names and fields sent
// by peers) reaches the log cut to its first characters: a peer must not decide
// how long a log line is, nor how fast the log fills.
constexpr int MaxLoggedPeerChars = 200;

// text whole when it has at most maxChars characters, else its first maxChars
// characters (a surrogate pair is never split) followed by the full length.
inline QString logExcerpt(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    int kept = qMax(0, maxChars);
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QStringLiteral("... (%1 characters)").arg(text.size());
}

// The excerpt of a text a peer chose: its first MaxLoggedPeerChars characters.
inline QString logExcerpt(const QString& text)
{
    return logExcerpt(text, MaxLoggedPeerChars);
}

// The same for bytes as received: the first MaxLoggedPeerChars bytes.
inline QByteArray logExcerpt(const QByteArray& bytes)
{
    if (bytes.size() <= MaxLoggedPeerChars)
        return bytes;
    return bytes.left(MaxLoggedPeerChars) + "... (" + QByteArray::number(bytes.size()) + " bytes)";
}
