/*
 * Registers the application's resource bundles, so that their ":/" paths can be opened.
 */
#include "resources/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function, so it has to stand outside any namespace.
static void initBundles()
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(kv_generated);
    Q_INIT_RESOURCE(contour);
    Q_INIT_RESOURCE(kv_teeth);
    Q_INIT_RESOURCE(kv_editor);
    Q_INIT_RESOURCE(kv_compare);
    Q_INIT_RESOURCE(directory);
    Q_INIT_RESOURCE(kv_directory);
}

void kvInitResources()
{
    initBundles();
}
