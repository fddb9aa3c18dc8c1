#pragma once

// What the source scans of the tests read of a file: its code alone.

#include <QString>

// src with comments and the contents of string and character literals
// blanked (line breaks and the quotes kept): what remains is code.
inline QString codeOnly(const QString& src)
{
    QString out = src;
    const int n = src.size();
    int i = 0;
    const auto blank = [&out](int from, int to) {
        for (int k = from; k < to; ++k)
            if (out.at(k) != QLatin1Char('\n'))
                out[k] = QLatin1Char(' ');
    };
    while (i < n) {
        const QChar c = src.at(i);
        const QChar next = i + 1 < n ? src.at(i + 1) : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            const int end = src.indexOf(QLatin1Char('\n'), i);
            blank(i, end < 0 ? n : end);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int end = src.indexOf(QLatin1String("*/"), i + 2);
            blank(i, end < 0 ? n : end + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('R') && next == QLatin1Char('"')
            && (i == 0 || !(src.at(i - 1).isLetterOrNumber() || src.at(i - 1) == QLatin1Char('_')))) {
            const int open = src.indexOf(QLatin1Char('('), i + 2);
            const QString close = QLatin1Char(')') + src.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const int end = src.indexOf(close, open);
            blank(open + 1, end < 0 ? n : end);
            i = end < 0 ? n : end + close.size();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A digit separator (1'000'000) is no literal.
            if (c == QLatin1Char('\'') && i > 0 && src.at(i - 1).isDigit() && next.isDigit()) {
                ++i;
                continue;
            }
            int k = i + 1;
            while (k < n && src.at(k) != c && src.at(k) != QLatin1Char('\n'))
                k += src.at(k) == QLatin1Char('\\') ? 2 : 1;
            blank(i + 1, qMin(k, n));
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The line (from 1) of position at in code.
inline int codeLineAt(const QString& code, int at)
{
    return code.left(at).count(QLatin1Char('\n')) + 1;
}

// The text of the bracketed group ((...) or {...}) that opens at open in
// code, brackets included; the rest of code when it does not close.
inline QString codeGroup(const QString& code, int open)
{
    int depth = 0;
    for (int i = open; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('{'))
            ++depth;
        else if ((c == QLatin1Char(')') || c == QLatin1Char('}')) && --depth == 0)
            return code.mid(open, i + 1 - open);
    }
    return code.mid(open);
}
