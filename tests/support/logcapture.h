#pragma once

#include <QStringList>
#include <QtGlobal>

// Records every Qt debug-stream message while it lives (the messages still
// reach the previous handler). A message of the program's sources that holds
// a character logExcerpt escapes stops the test (LogText::checkOneLine). One at a time; use it on the test's thread
// (messages of other threads are recorded too).
//
//     LogCapture log;
//     sql.closeCloud();
//     QVERIFY(log.contains("-> db : Cloud off"));
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const;
    // Whether a message contains text.
    bool contains(const QString& text) const;
    int count(const QString& text) const;
    void clear();
};
