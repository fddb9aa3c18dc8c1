/*
 * Puts a handler in front of Qt's current message handler, which checks each message, appends it
 * to one shared list and passes it on; the object's methods read that list under the same mutex.
 */
#include "tests/support/logcapture.h"

#include "core/logtext.h"

#include <QMutex>
#include <QMutexLocker>

namespace
{
QMutex captureMutex;
QStringList captured;
QtMessageHandler previousHandler = nullptr;
bool active = false;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Every message of the program is one line: outside text went through logExcerpt.
    LogText::checkOneLine(context, message, KV_SOURCE_ROOT);
    {
        // Held for the append alone, so other threads can record while the previous handler
        // writes.
        QMutexLocker lock(&captureMutex);
        captured << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&captureMutex);
    Q_ASSERT(!active);
    active = true;
    captured.clear();
    previousHandler = qInstallMessageHandler(captureHandler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previousHandler);
    QMutexLocker lock(&captureMutex);
    previousHandler = nullptr;
    active = false;
    captured.clear();
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&captureMutex);
    return captured;
}

bool LogCapture::contains(const QString& text) const
{
    // Takes no lock itself: count() does, and the mutex is not recursive.
    return count(text) > 0;
}

int LogCapture::count(const QString& text) const
{
    QMutexLocker lock(&captureMutex);
    int n = 0;
    // A message that holds text twice still adds 1.
    for (const QString& m : captured)
        n += m.contains(text) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&captureMutex);
    captured.clear();
}
