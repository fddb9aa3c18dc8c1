#pragma once

// Reads a written PDF back with poppler's command-line tools.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace PdfReader
{

inline QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// "pdfinfo": the value of a field ("Pages", "Page size").
inline QString info(const QString& pdf, const QString& field)
{
    for (const QString& line : run(QStringLiteral("pdfinfo"), { pdf }).split(QLatin1Char('\n')))
        if (line.startsWith(field + QLatin1Char(':')))
            return line.mid(field.size() + 1).trimmed();
    return QString();
}

inline int pages(const QString& pdf)
{
    return info(pdf, QStringLiteral("Pages")).toInt();
}

// The text of one page (1-based) or of all pages (0), laid out.
inline QString text(const QString& pdf, int page = 0)
{
    QStringList arguments { QStringLiteral("-layout") };
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << pdf << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), arguments);
}

// Renders the pages at `dpi` into prefix-N.png files; the number of pictures written.
inline bool render(const QString& pdf, const QString& prefix, int dpi = 50)
{
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, prefix });
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

} // namespace PdfReader
