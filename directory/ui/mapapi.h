#pragma once

#include "store/adressedata.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebView>

#include <memory>

#include "directory/ui/javascriptobject.h"
class QCompleter;
class QNetworkAccessManager;

class QStringListModel;
class ReplyBody;

class societe;

// Client of the maps web services (country completion, geocoding, reverse
// geocoding of a map click) and owner of the embedded map page. Its hosts put
// mapView() into their layout and attach the completers to their line edits.
// GUI thread only; only the reply of the newest request is read.
class mapApi : public QObject
{
    Q_OBJECT
public:
    explicit mapApi(societe* company);
    ~mapApi() override;

    QWebView* mapView() const { return m_view; }
    QCompleter* paysCompleter() const { return m_paysCompleter; }
    QCompleter* rueCompleter() const { return m_rueCompleter; }
    QCompleter* rueDebugCompleter() const { return m_rueDebugCompleter; }
    JavascriptObject* bridge() const { return m_bridge; }

    // Finds the result with this formatted address (asking the service again,
    // up to four times, while no reply is at hand), marks it and enables the
    // validation.
    void showAddressOnMap(QString address);
    // Location of a result fragment; (0, 0) when it has none.
    void parseLocation(const QString& xml, double* lat, double* lng) const;
    // AdresseData of the selected result; eight empty items without one.
    AdresseData getValidatedAddress() const;

    void loadMapPage();
    // idCloud is a laboratory's cloud id in decimal; anything else is ignored.
    void selectMarker(QString idCloud);
    void centerOnCompany();
    void centerOnPoint(double lat, double lng);

    // The most a reply of the maps service may carry: a page of results
    // (twenty geocoding results, five predictions) weighs tens of kB. A
    // longer reply is refused (one line) and yields no result.
    static constexpr qint64 MaxReplyBytes = 1024 * 1024;

    // What tests look at and tune.
    QByteArray buffer() const { return m_buffer; }
    QString selectedResult() const { return m_selectedResult; }
    QString chosenCountry() const { return m_pays; }
    int debugMode() const { return m_debugMode; }
    // The wait between two tries of showAddressOnMap (1000 ms).
    void setRetryWait(int ms) { m_retryWaitMs = ms; }

public slots:
    void setAddressMode(bool addressMode);
    void setDebugMode(int isActivated);
    void pays_geoloc(QString txt);
    void rue_geoloc(QString txt);
    void rueDebug_geoloc(QString txt);
    Q_INVOKABLE void javascriptGetAddr();
    void EraseBuffer();
    void getPaysData();
    void getRueData();
    void setseletedPays(QString pays);
    void setselectedAddress(QString adresse);
    void findAndSetMapCustomAdresse(QString adresse);
    void askValidation();
    void slt_adresseNOk();
    void activatedAdresse();
    void unActivatedAdresse();

    QString getMapUrl(QString mapUrl);
    void addSelectionMapMarker(QPointF mPoint, QString addr);
    void addMapMarker(QPointF mPoint, QString nom, QString cpl, QString des, QString id, QString addr);
    void AddCustomMarker(QPointF mPoint, QString id);
    void removeAllMapMarkers();
    void javascriptLoaded();
    Q_INVOKABLE void javascriptClick();
    Q_INVOKABLE void javascriptMapMoved();

signals:
    void sig_activateAdresse(bool);
    void accepted();
    void mapBoundsChanged(float, float, float, float);
    void sendActivateAdresse(bool);
    void mapLoaded(bool);
    void markerClicked(uint);
    void setTextToEdit(QString);

private slots:
    void sslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

private:
    void send(const QUrl& url, void (mapApi::*parser)());
    // The body of the current reply into the buffer; false when it is gone.
    bool readCurrentReply();
    void releaseCurrentReply();
    void runScript(const QString& script);
    void registerBridge();
    QPointF companyPosition() const;
    QUrl serviceBase() const;

    QString m_pageText;
    bool m_addressMode = false;
    int m_debugMode = 0;
    societe* m_company;
    QNetworkAccessManager* m_manager;
    QPointer<QNetworkReply> m_currentReply;
    // The body of the current reply, read as it comes (core/replybody.h).
    std::shared_ptr<ReplyBody> m_currentBody;
    QPointer<QWebView> m_view;
    QPointer<JavascriptObject> m_bridge;
    QString m_key;
    QString m_format = QStringLiteral("xml");
    QByteArray m_buffer;
    QString m_pays;
    QString m_selectedResult;
    QStringListModel* m_paysModel;
    QStringListModel* m_rueModel;
    QStringListModel* m_rueDebugModel;
    QCompleter* m_paysCompleter;
    QCompleter* m_rueCompleter;
    QCompleter* m_rueDebugCompleter;
    int m_retryWaitMs = 1000;
};
