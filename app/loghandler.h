#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Appends every message of the Qt debug stream, whatever its level, to
// "KELVORANTE/BDD/kv.log" under the Documents folder and echoes it to stdout.
// One line per message: "<UTC ISO date> - <message>\n". Safe from any thread.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);

// Above this size (strictly larger) the oldest lines are dropped, in one pass,
// before the next line is written: the newest whole lines that fit in
// logTrimmedSize(limit) bytes stay. The margin of a tenth of the limit means
// the file is rewritten once per megabyte or so of new lines, not at each line.
constexpr qint64 DefaultLogSizeLimit = 10485760;

// A message longer than this is written cut to its first MaxLogLineChars
// characters and its length: whatever a caller forgot to cut, one message
// never takes more than a small part of the log.
constexpr int MaxLogLineChars = 16384;

constexpr qint64 logTrimmedSize(qint64 limit)
{
    return limit > 0 ? limit - limit / 10 : 0;
}

// Tests lower the limit to exercise the trimming on small files.
void setLogSizeLimit(qint64 bytes);
qint64 logSizeLimit();

// The log file the handler writes to now (follows DocumentsBaseDir()).
QString logFilePath();

// What the handler does with the file, given the path, the complete line
// (time stamp included, "\n" ended) and the size limit. Returns false when the
// folder or the file cannot be used; the line is then lost.
bool appendLogLine(const QString& filePath, const QByteArray& line, qint64 sizeLimit);
