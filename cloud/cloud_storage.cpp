/*
 * Passes the parent to the QObject base; destruction is the default.
 */
#include "cloud/cloud_storage.h"

cloud_storage::cloud_storage(QObject* parent)
    : QObject(parent)
{
}

cloud_storage::~cloud_storage() = default;
