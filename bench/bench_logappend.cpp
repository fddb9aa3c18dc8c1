// Cost of 1,000 lines appended to a kv.log that is at its 10 MiB limit, beside
// the former rule (above the limit, read the whole file, drop its oldest line
// and rewrite it, at every line), measured alternately in the same run on the
// same starting file. Prints both medians, the cost per line and the ratio.
// The former rule costs a rewrite of 10 MiB a line (seconds a run), hence
// few runs by default: "logappend [runs]".
#include "app/loghandler.h"
#include "bench/benchtiming.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int Lines = 1000;

QByteArray lineOf(int i)
{
    return "2026-01-01T00:00:00Z - bench line " + QByteArray::number(i).rightJustified(7, '0') + ' '
        + QByteArray(60, 'x') + '\n';
}

// A log of exactly the limit, in whole lines: the first new line is still
// appended as is, every later one finds the file over the limit.
QByteArray logAtLimit()
{
    QByteArray content;
    content.reserve(int(DefaultLogSizeLimit));
    for (int i = 0; content.size() + lineOf(i).size() <= DefaultLogSizeLimit; ++i)
        content += lineOf(i);
    const int missing = int(DefaultLogSizeLimit) - content.size();
    if (missing > 0)
        content += QByteArray(missing - 1, 'y') + '\n';
    return content;
}

// The former rule, kept here as the baseline.
bool appendDroppingOneLine(const QString& path, const QByteArray& line, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    if (file.size() > limit) {
        file.seek(0);
        const QByteArray content = file.readAll();
        const int firstEnd = content.indexOf('\n');
        const QByteArray kept = firstEnd < 0 ? QByteArray() : content.mid(firstEnd + 1);
        file.resize(0);
        file.write(kept);
    }
    return file.write(line) == line.size();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

template <typename Append> double thousandLines(const QString& path, const QByteArray& start, Append append)
{
    writeFile(path, start);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Lines; ++i) {
        if (!append(path, lineOf(1000000 + i), DefaultLogSizeLimit))
            std::fprintf(stderr, "append failed\n");
    }
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kv.log"));
    const QByteArray start = logAtLimit();

    std::vector<double> trimmed;
    std::vector<double> perLine;
    for (int run = 0; run < runs; ++run) {
        trimmed.push_back(thousandLines(path, start, appendLogLine));
        perLine.push_back(thousandLines(path, start, appendDroppingOneLine));
    }
    const double trimmedMs = benchtiming::median(trimmed);
    const double perLineMs = benchtiming::median(perLine);
    std::printf("%d lines appended to a %lld-byte log, median of %d runs:\n", Lines,
        static_cast<long long>(DefaultLogSizeLimit), runs);
    std::printf("  trimmed once below the limit: %10.2f ms  (%.3f ms a line)\n", trimmedMs, trimmedMs / Lines);
    std::printf(
        "  one line dropped per line   : %10.2f ms  (%.3f ms a line)  [baseline]\n", perLineMs, perLineMs / Lines);
    std::printf("  ratio baseline / trimmed    : %10.1f\n", perLineMs / trimmedMs);
    return 0;
}
