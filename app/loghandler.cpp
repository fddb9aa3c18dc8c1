#include "app/loghandler.h"

#include "core/constants.h"
#include "core/logtext.h"
#include "core/nomemory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>

namespace
{

std::atomic<qint64> sizeLimit { DefaultLogSizeLimit };

QMutex& logMutex()
{
    static QMutex mutex;
    return mutex;
}

// Set while this thread is inside the handler: a message raised by the
// handler's own work (Qt warnings on file access) only goes to stdout instead
// of locking the mutex a second time.
thread_local bool insideHandler = false;

void echo(const QString& msg)
{
    const QByteArray out = msg.toUtf8() + '\n';
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fflush(stdout);
}

} // namespace

void setLogSizeLimit(qint64 bytes)
{
    sizeLimit = bytes;
}

qint64 logSizeLimit()
{
    return sizeLimit;
}

QString logFilePath()
{
    return DocumentsBaseDir() + QStringLiteral("BDD/kv.log");
}

bool appendLogLine(const QString& filePath, const QByteArray& line, qint64 limit)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        return false;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;

    const qint64 size = file.size();
    if (size > limit) {
        // Keep the newest whole lines within the trimmed size: the kept part
        // starts after the last "\n" that lies before the cut. One read of the
        // kept tail, one rewrite.
        const qint64 cut = size - logTrimmedSize(limit);
        QByteArray kept;
        if (file.seek(cut - 1)) {
            kept = file.readAll();
            const int firstEnd = kept.indexOf('\n');
            kept = firstEnd < 0 ? QByteArray() : kept.mid(firstEnd + 1);
        }
        file.resize(0);
        file.write(kept);
    }
    const bool written = file.write(line) == line.size();
    file.close();
    return written;
}

void logMessageHandler(QtMsgType, const QMessageLogContext& context, const QString& msg)
{
#ifdef KV_CHECK_LOG_LINES
    LogText::checkOneLine(context, msg, KV_SOURCE_ROOT);
#else
    Q_UNUSED(context)
#endif
    // Reached from every thread, from destructors too (a QDebug's ends here):
    // nothing thrown leaves it. A line that meets no memory met it in Qt's
    // code (its text, its file): the program ends there with one line.
    kvRunOrEnd("the log's writing", [&] {
        if (insideHandler) {
            echo(msg);
            return;
        }
        struct Inside {
            Inside() { insideHandler = true; }
            ~Inside() { insideHandler = false; }
        } inside;
        const QString line = logCut(msg, MaxLogLineChars);
        QMutexLocker lock(&logMutex());
        const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        appendLogLine(logFilePath(), (stamp + QStringLiteral(" - ") + line + QLatin1Char('\n')).toUtf8(), sizeLimit);
        echo(line);
    });
}
