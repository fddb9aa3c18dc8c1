#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class mapApi;

// The object the map page calls as "myObject": it keeps what the page last
// reported (clicked marker, clicked point, bounds) and hands each report to
// its mapApi. Every public slot is callable from the page.
class JavascriptObject : public QObject
{
    Q_OBJECT
public:
    explicit JavascriptObject(mapApi* owner);
    ~JavascriptObject() override;

    // (latitude, longitude) of the point clicked last.
    void getClickedPoint(double* lat, double* lng) const;
    // South-west latitude, south-west longitude, north-east latitude,
    // north-east longitude; empty before the first report.
    QList<float> getBounds() const;
    QString getAddress() const;
    uint lastClickedId() const { return m_lastClickedId; }

public slots:
    void markerClick(QString id);
    void sigBoundChanged(float SouthWestlat, float SouthWestlng, float NorthEastlat, float NorthEastlng);
    void loadFinished();
    void sigAddr(QString addr);
    void sigLL(float lat, float lon);

private:
    uint m_lastClickedId = 0;
    double m_lat = 0;
    double m_lng = 0;
    QList<float> m_bounds;
    QPointer<mapApi> m_owner;
    QString m_address;
};
