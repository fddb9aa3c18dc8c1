/*
 * Runs the cloud exchanges of the editor: updating the shade guide files of the case's image,
 * listing the differences between local cases and the cloud, and refreshing from the cloud. The
 * listing and the refresh each build a short-lived CloudRefresh through makeRefresh, which passes
 * its progress and case signals on as the editor's own, so whoever listens to the editor needs no
 * connection to the refresh. Both hold an OpenFrames scope while they run, which makes a discard
 * of the editor wait until they have returned.
 */
#include "editor/ui/fiche.h"

#include "analysis/image.h"
#include "cloud/cloudexchange.h"
#include "cloud/cloudrefresh.h"
#include "cloud/shadeguideupdate.h"
#include "cloud/ui/rejectiondialog.h"
#include "editor/fichedocument.h"
#include "store/societe.h"
#include "store/utilisateur.h"

#include <memory>

QPair<int, int> fiche::updateShadeGuideFiles(QList<QStringList> cloudGuides)
{
    CloudExchange exchange(mSqlTools);
    const ShadeGuideUpdateResult result = kvUpdateShadeGuideFiles(*mDocument->mImage, exchange, cloudGuides);
    // The number of updated files comes first, the number of added ones second.
    return { result.updated, result.added };
}

namespace
{
// A refresh for the editor's user and company whose signals are the editor's.
std::unique_ptr<CloudRefresh> makeRefresh(fiche* editor, SQL_tools* tools, utilisateur* user, societe* company)
{
    // A missing company or user is passed on as id 0, so the editor can be without either here.
    auto refresh = std::make_unique<CloudRefresh>(
        tools, company ? company->idCloud : 0, user ? user->idCloud : 0, user ? user->idUtilisateur : 0);
    QObject::connect(refresh.get(), &CloudRefresh::loadingStartPrincipal, editor, &fiche::loadingStartPrincipal);
    QObject::connect(refresh.get(), &CloudRefresh::loadingTextPrincipal, editor, &fiche::loadingTextPrincipal);
    QObject::connect(refresh.get(), &CloudRefresh::loadingIncPrincipal, editor, &fiche::loadingIncPrincipal);
    QObject::connect(refresh.get(), &CloudRefresh::loadingStopPrincipal, editor, &fiche::loadingStopPrincipal);
    QObject::connect(refresh.get(), &CloudRefresh::setUiActive, editor, &fiche::setUiActive);
    QObject::connect(refresh.get(), &CloudRefresh::setUiInactive, editor, &fiche::setUiInactive);
    QObject::connect(refresh.get(), &CloudRefresh::reloadFiche, editor, &fiche::reloadFiche);
    QObject::connect(refresh.get(), &CloudRefresh::disableFiche, editor, &fiche::disableFiche);
    QObject::connect(refresh.get(), &CloudRefresh::ficheCloseUpdate, editor, &fiche::ficheCloseUpdate);
    CloudRefreshUi::install(*refresh);
    return refresh;
}
} // namespace

uint fiche::listCloudChanges(QList<QPair<uint, uint>>* toUpdate, QList<uint>* localNotOnCloud,
    QList<uint>* cloudNotOnLocal, QList<uint>* deletedFromCloud)
{
    const OpenFrames::Scope frame(mFrames);
    // The temporary that owns the refresh lives until the end of this full expression, so the
    // object outlasts the call made on it.
    return makeRefresh(this, mSqlTools, mUtilisateur, mSociete)
        ->listCloudChanges(toUpdate, localNotOnCloud, cloudNotOnLocal, deletedFromCloud);
}

uint fiche::refreshFromCloud(QList<uint> fichesInTransfer, uint* leftOut)
{
    // No frame is opened here because refreshWithCloud holds one for the whole run.
    const CloudRefreshReport report = refreshWithCloud(fichesInTransfer, false);
    // The count of cases left out is optional for the caller; the count held back is the return
    // value.
    if (leftOut)
        *leftOut = report.leftOut;
    return report.heldBack;
}

CloudRefreshReport fiche::refreshWithCloud(const QList<uint>& fichesInTransfer, bool webTest)
{
    const OpenFrames::Scope frame(mFrames);
    const std::unique_ptr<CloudRefresh> refresh = makeRefresh(this, mSqlTools, mUtilisateur, mSociete);
    // Without the web test the refresh keeps the check it was built with.
    if (webTest)
        refresh->setCheck(SQL_tools::CloudCheck::WithWebTest);
    return refresh->run(fichesInTransfer);
}
