/*
 * Runs the update through an exchange that lives only for this call and returns the resulting
 * notice.
 */
#include "app/startupshadeguides.h"

#include "cloud/cloudexchange.h"
#include "cloud/shadeguideupdate.h"
#include "editor/ficheload.h"

QString kvStartupShadeGuideUpdate(SQL_tools* tools)
{
    CloudExchange exchange(tools);
    return kvShadeGuideNotice(kvUpdateShadeGuideFolder(exchange, FicheLoad::shadeGuideFolder(true)));
}
