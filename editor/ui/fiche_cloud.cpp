#include "editor/ui/fiche.h"

#include "analysis/image.h"
#include "cloud/cloudexchange.h"
#include "cloud/shadeguideupdate.h"
#include "editor/fichedocument.h"

QPair<int, int> fiche::updateShadeGuideFiles(QList<QStringList> cloudGuides)
{
    CloudExchange exchange(mSqlTools);
    const ShadeGuideUpdateResult result = kvUpdateShadeGuideFiles(*mDocument->mImage, exchange, cloudGuides);
    return { result.updated, result.added };
}
