/*
 * Stores what the map page reports and then notifies the mapApi, which fetches the value back
 * through the getters. Storing has to come first, because the notification is a direct call that
 * may read the value before it returns. Once the mapApi is gone the QPointer is null, and a report
 * is kept but passed to nobody.
 */
#include "directory/ui/javascriptobject.h"

#include "core/logtext.h"
#include "directory/ui/mapapi.h"

#include <QDebug>

JavascriptObject::JavascriptObject(mapApi* owner)
    : QObject(nullptr)
    , m_owner(owner)
{
}

JavascriptObject::~JavascriptObject() = default;

void JavascriptObject::getClickedPoint(double* lat, double* lng) const
{
    *lat = m_lat;
    *lng = m_lng;
}

QList<float> JavascriptObject::getBounds() const
{
    return m_bounds;
}

QString JavascriptObject::getAddress() const
{
    return m_address;
}

void JavascriptObject::markerClick(QString id)
{
    qDebug() << "in js object " << logExcerpt(id);
    bool ok = false;
    // Surrounding blanks are tolerated: " 42 " gives 42, while "abc", "-1" or an empty text gives
    // 0.
    const uint value = id.trimmed().toUInt(&ok, 10);
    m_lastClickedId = ok ? value : 0;
    if (m_owner)
        m_owner->javascriptClick();
}

void JavascriptObject::sigBoundChanged(float SouthWestlat, float SouthWestlng, float NorthEastlat, float NorthEastlng)
{
    qDebug() << " map Bounds changed !!!";
    m_bounds = { SouthWestlat, SouthWestlng, NorthEastlat, NorthEastlng };
    if (m_owner)
        m_owner->javascriptMapMoved();
}

void JavascriptObject::loadFinished()
{
    qDebug() << " map loading finished !!!";
    if (m_owner)
        m_owner->javascriptLoaded();
}

void JavascriptObject::sigAddr(QString addr)
{
    m_address = addr;
    if (m_owner)
        m_owner->javascriptGetAddr();
}

void JavascriptObject::sigLL(float lat, float lon)
{
    m_lat = lat;
    m_lng = lon;
    if (m_owner)
        m_owner->javascriptGetAddr();
}
