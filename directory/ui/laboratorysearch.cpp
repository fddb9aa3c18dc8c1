#include "directory/ui/market.h"

#include "cloud/cloudexchange.h"

#include <memory>

LaboratorySearch LaboratorySearch::cloud(SQL_tools* tools)
{
    auto exchange = std::make_shared<CloudExchange>(tools);
    LaboratorySearch search;
    search.inBounds = [exchange](float latMin, float lonMin, float latMax, float lonMax, const QStringList& logins) {
        return exchange->findLaboratoriesInBounds(latMin, lonMin, latMax, lonMax, logins);
    };
    search.byFilter = [exchange](const QString& filter, const QStringList& logins) {
        return exchange->findLaboratoriesByFilter(filter, logins);
    };
    return search;
}
