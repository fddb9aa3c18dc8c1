/*
 * Builds the two cloud-backed searches that the finder window calls, one by map rectangle and one
 * by text. Each stored function wraps its query in a closure and hands it to searchCloud, which
 * runs it through CloudRoad and turns the outcome into columns plus a failure text. Both share the
 * key "finder-search", so they count as the same kind of work.
 */
#include "directory/ui/market.h"

#include "cloud/cloudexchange.h"
#include "store/cloudroad.h"

namespace
{
// One search of the directory at a time; a search refused or given up finds
// nothing and tells nothing.
template <typename Work> LaboratorySearch::Found searchCloud(SQL_tools* tools, Work work)
{
    CloudRoad::Options options;
    options.barText = market::tr("Recherche de laboratoires…");
    const auto road = CloudRoad::run(tools, QStringLiteral("finder-search"), std::move(work), options);
    LaboratorySearch::Found found;
    found.columns = road.value;
    found.failure = CloudRoad::failureText(road.outcome, market::tr("les laboratoires n'ont pas été recherchés"),
        market::tr("Déplacez la carte ou relancez la recherche pour réessayer."));
    return found;
}
} // namespace

LaboratorySearch LaboratorySearch::cloud(SQL_tools* tools)
{
    LaboratorySearch search;
    // The arguments are captured by copy, so the query does not refer to the caller's variables.
    search.inBounds = [tools](float latMin, float lonMin, float latMax, float lonMax, const QStringList& logins) {
        return searchCloud(tools, [tools, latMin, lonMin, latMax, lonMax, logins] {
            return CloudExchange(tools).findLaboratoriesInBounds(latMin, lonMin, latMax, lonMax, logins);
        });
    };
    search.byFilter = [tools](const QString& filter, const QStringList& logins) {
        return searchCloud(
            tools, [tools, filter, logins] { return CloudExchange(tools).findLaboratoriesByFilter(filter, logins); });
    };
    return search;
}
