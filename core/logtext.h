#pragma once

#include <QByteArray>
#include <QString>

// Text that arrives from the network (datagrams, replies, names and fields sent
// by peers) reaches the log cut to its first characters: a peer must not decide
// how long a log line is, nor how fast the log fills.
constexpr int MaxLoggedPeerChars = 200;

// text whole when it is short enough, else its first MaxLoggedPeerChars
// characters (a surrogate pair is never split) followed by the full length.
inline QString logExcerpt(const QString& text)
{
    if (text.size() <= MaxLoggedPeerChars)
        return text;
    int kept = MaxLoggedPeerChars;
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QStringLiteral("... (%1 characters)").arg(text.size());
}

// The same for bytes as received: the first MaxLoggedPeerChars bytes.
inline QByteArray logExcerpt(const QByteArray& bytes)
{
    if (bytes.size() <= MaxLoggedPeerChars)
        return bytes;
    return bytes.left(MaxLoggedPeerChars) + "... (" + QByteArray::number(bytes.size()) + " bytes)";
}
