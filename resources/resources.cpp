#include "resources/resources.h"

#include <QtGlobal>

static void initBundles()
{
    Q_INIT_RESOURCE(resources);
}

void kvInitResources()
{
    initBundles();
}
