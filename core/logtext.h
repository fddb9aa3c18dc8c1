#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

// Every text that comes from outside the program reaches the log through
// logExcerpt: what peers of the network send (datagrams, names and fields),
// what servers answer (database errors and rows, HTTP replies and their
// reasons), what files and other processes hold. An excerpt is one short
// piece of one line: an outsider decides neither how long a log line is, how
// fast the log fills, where a line ends, nor how the line looks. Control
// characters (C0, DEL, C1), the Unicode line and paragraph separators and the
// format characters (bidirectional embeddings, overrides and isolates,
// zero-width characters, the byte order mark) are written as escapes ("\n",
// "\x85", "\u2028", "\u202e"), so no outside text can end a line of the log
// or of the standard output, begin one that looks like the program's own, or
// show its characters in another order than they were written.
//
// The program's own messages are one line of plain text too: a text of the
// program that may span lines (a box's text, a statement) goes through
// logExcerpt as well. The test build refuses any message of the program that
// holds a character logExcerpt escapes (LogText::firstToEscape).
constexpr int MaxLoggedPeerChars = 100;

// The excerpt of a longer text of a server, a file or a process that the
// program reached itself (a database error, a file's path, a tool's
// output): enough to tell the error, still a bounded line.
constexpr int MaxLoggedTextChars = 400;

// The excerpt of a statement the program sent to a database server: its own
// text, long, and it may hold names the server gave (a folder, a table).
constexpr int MaxLoggedStatementChars = 8000;

namespace LogText
{
// Whether the character code (a Unicode code point) is written as an escape.
inline bool mustEscape(uint code)
{
    if (code < 0x20 || (code >= 0x7f && code <= 0x9f))
        return true;
    switch (QChar::category(code)) {
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// The code point at i of text and the UTF-16 units it takes (a lone
// surrogate is taken as it is).
inline uint codeAt(const QString& text, int i, int* units)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

// The position of the first character of text that mustEscape, or -1.
inline int firstToEscape(const QString& text)
{
    for (int i = 0, units = 1; i < text.size(); i += units)
        if (mustEscape(codeAt(text, i, &units)))
            return i;
    return -1;
}

// The escape of code, a character or (asByte) a byte as received; empty when
// it is written as it is. Every byte outside printable ASCII is escaped, so
// that the UTF-8 of a C1 control, a separator or a format character is too.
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
    if (asByte ? (code < 0x20 || code >= 0x7f) : mustEscape(code)) {
        if (code <= 0xff)
            return "\\x" + QByteArray::number(code, 16).rightJustified(2, '0');
        if (code <= 0xffff)
            return "\\u" + QByteArray::number(code, 16).rightJustified(4, '0');
        return "\\U" + QByteArray::number(code, 16).rightJustified(8, '0');
    }
    return QByteArray();
}
} // namespace LogText

// text whole when it has at most maxChars characters, else its first maxChars
// characters (a surrogate pair is never split) followed by the full length.
// Nothing is escaped: the log handler's bound on the length of any message.
inline QString logCut(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    int kept = qMax(0, maxChars);
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QStringLiteral("... (%1 characters)").arg(text.size());
}

// text with every character that LogText::mustEscape written as an escape,
// whole when that takes at most
// maxChars characters, else its first characters within maxChars (an escape
// or a surrogate pair is never split) followed by the full length.
inline QString logExcerpt(const QString& text, int maxChars)
{
    QString out;
    out.reserve(qMin(text.size(), qMax(0, maxChars)) + 8);
    for (int i = 0; i < text.size();) {
        int step = 1;
        QString piece = QString::fromLatin1(LogText::escapeOf(LogText::codeAt(text, i, &step), false));
        if (piece.isEmpty())
            piece = text.mid(i, step);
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

namespace LogText
{
// The test build's check of the one-line rule, run on every message that
// reaches the log handler or a test's capture of the debug stream: a message
// written by the program's sources (its tests, benches and tools left aside)
// that holds a character mustEscape stops the process, naming the source line
// that wrote it. The sources are those under sourceRoot (a path ending in "/"),
// or named relative to the build (as a compiler cache that shares objects
// between source trees names them: "../../store/sql_tools.cpp"); Qt's own
// messages name no file or one outside.
inline void checkOneLine(const QMessageLogContext& context, const QString& message, const char* sourceRoot)
{
    if (!context.file)
        return;
    QString relative = QString::fromLocal8Bit(context.file);
    const QString root = QString::fromLocal8Bit(sourceRoot ? sourceRoot : "");
    if (!root.isEmpty() && relative.startsWith(root))
        relative = relative.mid(root.size());
    while (relative.startsWith(QLatin1String("../")) || relative.startsWith(QLatin1String("./")))
        relative = relative.mid(relative.indexOf(QLatin1Char('/')) + 1);
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return;
    for (const char* apart : { "tests/", "bench/", "tools/" })
        if (relative.startsWith(QLatin1String(apart)))
            return;
    const int at = firstToEscape(message);
    if (at < 0)
        return;
    int units = 1;
    const uint code = codeAt(message, at, &units);
    std::fprintf(stderr, "Log message of %s:%d holds U+%04X at %d, not written through logExcerpt: %s\n", context.file,
        context.line, code, at, logExcerpt(message, 1000).toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}
} // namespace LogText
