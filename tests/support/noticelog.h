#pragma once

#include "core/notice.h"

#include <QList>
#include <QObject>
#include <QThread>
#include <QUrl>

class SQL_tools;
class societe;

// Stands in for the window that shows what logic hands it: records every
// notice (and, from SQL_tools, every folder to open) as the window would
// receive it, on the thread this object lives on.
class NoticeLog : public QObject
{
public:
    explicit NoticeLog(SQL_tools* tools);
    explicit NoticeLog(societe* company);

    QList<Notice> notices;
    QList<QThread*> threads; // the thread each notice arrived on
    QList<QUrl> openedUrls;

private:
    void record(const Notice& notice);
};
