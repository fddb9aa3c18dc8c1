/*
 * Appends what the source's signals deliver to public lists, where notices and threads grow in
 * step, index for index.
 */
#include "tests/support/noticelog.h"

#include "store/societe.h"
#include "store/sql_tools.h"

NoticeLog::NoticeLog(SQL_tools* tools)
{
    // A queued delivery from another thread needs the type registered.
    qRegisterMetaType<Notice>();
    connect(tools, &SQL_tools::notice, this, &NoticeLog::record);
    connect(tools, &SQL_tools::openUrlRequested, this, [this](const QUrl& url) { openedUrls << url; });
}

NoticeLog::NoticeLog(societe* company)
{
    connect(company, &societe::notice, this, &NoticeLog::record);
}

void NoticeLog::record(const Notice& notice)
{
    notices << notice;
    threads << QThread::currentThread();
}
