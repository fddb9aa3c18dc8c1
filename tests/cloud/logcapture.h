/*
 * Diverts Qt's log messages into one static list while a capture lives, so a test can search their
 * text. List and mutex are static because a Qt message handler is a plain function that receives
 * no object.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects every message of the Qt debug stream while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        // Emptied before the handler goes in, so messages of an earlier capture are gone.
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    QStringList messages() const
    {
        QMutexLocker lock(&mutex());
        return lines();
    }
    QString text() const { return messages().join(QLatin1Char('\n')); }
    bool contains(const QString& part) const { return text().contains(part); }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker lock(&mutex());
        lines().append(message);
    }
    static QStringList& lines()
    {
        static QStringList list;
        return list;
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    QtMessageHandler m_previous = nullptr;
};
