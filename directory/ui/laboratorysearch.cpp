#include "directory/ui/market.h"

#include <QDebug>

LaboratorySearch LaboratorySearch::cloud(SQL_tools* tools)
{
    Q_UNUSED(tools)
    LaboratorySearch search;
    search.inBounds = [](float, float, float, float, const QStringList&) {
        qDebug() << "Laboratory directory not reachable in this build";
        return LaboratoryColumns();
    };
    search.byFilter = [](const QString&, const QStringList&) {
        qDebug() << "Laboratory directory not reachable in this build";
        return LaboratoryColumns();
    };
    return search;
}
