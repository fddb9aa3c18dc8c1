/*
 * Talks to the maps web services and drives the embedded map page, linking the two through the
 * addresses found. A request goes out through send(), its reply is read into m_buffer by
 * getPaysData or getRueData, and the results end up in a completer or, after a map click, on the
 * map. m_buffer outlives the reply: showAddressOnMap and findAndSetMapCustomAdresse look up the
 * chosen address in it later, so it must still hold the reply that listed the address. In the
 * other direction the page calls the bridge, which calls the javascript... methods here, and these
 * emit signals or start a reverse geocoding.
 */
#include "directory/ui/mapapi.h"

#include "core/config.h"
#include "core/logtext.h"
#include "core/ownevents.h"
#include "core/replybody.h"
#include "directory/mapscripts.h"
#include "directory/mapsreplies.h"
#include "directory/mapsrequests.h"
#include "directory/ui/javascriptobject.h"
#include "store/societe.h"
#include "widgets/dialogseams.h"

#include <QAbstractButton>
#include <QCompleter>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringListModel>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace
{
QCompleter* makeCompleter(QStringListModel* model, QObject* parent)
{
    auto* completer = new QCompleter(model, parent);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    return completer;
}

void showList(QCompleter* completer, QStringListModel* model, const QStringList& list)
{
    model->setStringList(list);
    completer->setCompletionPrefix(QString());
    // A completer not attached to a line edit has no widget to place the popup on; the model is
    // filled all the same.
    if (completer->widget())
        completer->complete();
}
} // namespace

mapApi::mapApi(societe* company)
    : QObject(nullptr)
    , m_company(company)
    , m_manager(new QNetworkAccessManager(this))
    , m_view(new QWebView(nullptr))
    , m_key(KvConfig::getString(KvConfig::Key::MapsApiKey))
    , m_paysModel(new QStringListModel(this))
    , m_rueModel(new QStringListModel(this))
    , m_rueDebugModel(new QStringListModel(this))
    , m_paysCompleter(makeCompleter(m_paysModel, this))
    , m_rueCompleter(makeCompleter(m_rueModel, this))
    , m_rueDebugCompleter(makeCompleter(m_rueDebugModel, this))
{
    m_view->setAcceptDrops(false);
    connect(m_manager, &QNetworkAccessManager::sslErrors, this, &mapApi::sslErrors);
    connect(m_paysCompleter, QOverload<const QString&>::of(&QCompleter::activated), this, &mapApi::setseletedPays);
    connect(m_rueCompleter, QOverload<const QString&>::of(&QCompleter::activated), this, &mapApi::setselectedAddress);
    connect(
        m_rueDebugCompleter, QOverload<const QString&>::of(&QCompleter::activated), this, &mapApi::setselectedAddress);
    m_pageText = getMapUrl(QStringLiteral(":/file/googleMapApi/market.html"));
}

mapApi::~mapApi()
{
    // The replies are children of the manager and go with it, so no finished handler runs after
    // this.
    delete m_manager;
    delete m_view; // unless its host window took it along already
    delete m_bridge;
    delete m_paysCompleter;
    delete m_rueCompleter;
    delete m_rueDebugCompleter;
}

// ---- Web services ------------------------------------------------------------

QUrl mapApi::serviceBase() const
{
    return QUrl(KvConfig::getString(KvConfig::Key::MapsBaseUrl));
}

// Makes the new reply the current one and runs parser when it finishes. Earlier requests are not
// aborted, but their handlers see that they are no longer current: if three requests go out before
// a reply has finished, just the third is parsed, whatever order they arrive in.
void mapApi::send(const QUrl& url, void (mapApi::*parser)())
{
    // The query holds the key: only the address goes to the log.
    qDebug() << "Maps request" << MapsRequests::forLog(url);
    QNetworkReply* reply = m_manager->get(QNetworkRequest(url));
    m_currentReply = reply;
    // A superseded reply is read and bounded the same way until it ends.
    m_currentBody = std::make_shared<ReplyBody>(reply, MaxReplyBytes, QStringLiteral("Maps reply"));
    // The old result is dropped as soon as the new reply starts to arrive; the incoming bytes
    // gather in m_currentBody and reach m_buffer at the end.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (m_currentReply == reply)
            EraseBuffer();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, parser] {
        if (m_currentReply != reply) {
            reply->deleteLater(); // superseded by a newer request: never read
            return;
        }
        (this->*parser)();
    });
}

// A refused or failed reply still returns true, with an empty buffer, so that the parsers go on
// with no results and release the reply.
bool mapApi::readCurrentReply()
{
    if (!m_currentReply)
        return false;
    if (m_currentBody && m_currentBody->refused()) {
        m_buffer.clear(); // told when it was refused
    } else if (m_currentReply->error() != QNetworkReply::NoError) {
        // Its error text may carry the whole address, key included.
        qDebug() << "Maps reply failed:" << logExcerpt(MapsRequests::forLog(m_currentReply->url()))
                 << m_currentReply->error();
        m_buffer.clear();
    } else {
        m_buffer = m_currentBody ? m_currentBody->bytes() : QByteArray();
    }
    return true;
}

void mapApi::releaseCurrentReply()
{
    // Called while the reply's finished signal is being handled, so it is deleted later and not on
    // the spot. Clearing the pointer makes a further getPaysData or getRueData return at once.
    if (m_currentReply)
        m_currentReply->deleteLater();
    m_currentReply = nullptr;
    m_currentBody.reset();
}

void mapApi::setAddressMode(bool addressMode)
{
    m_addressMode = addressMode;
}

void mapApi::setDebugMode(int isActivated)
{
    // Read by getRueData when the reply arrives, not when the request is sent: 0 fills the street
    // completer, 1 the debug completer, 2 puts the first address on the map.
    m_debugMode = isActivated;
}

void mapApi::pays_geoloc(QString txt)
{
    send(MapsRequests::countryAutocompleteUrl(serviceBase(), m_key, txt), &mapApi::getPaysData);
}

void mapApi::rue_geoloc(QString txt)
{
    send(MapsRequests::geocodeUrl(serviceBase(), m_key, MapsRequests::blankQuotes(txt), true, m_pays),
        &mapApi::getRueData);
}

void mapApi::rueDebug_geoloc(QString txt)
{
    send(MapsRequests::geocodeUrl(serviceBase(), m_key, txt, false), &mapApi::getRueData);
}

void mapApi::javascriptGetAddr()
{
    if (!m_addressMode || !m_bridge)
        return;
    // Set before sending, so that getRueData treats the answer as a map click and takes its first
    // address instead of opening a list.
    m_debugMode = 2;
    double lat = 0;
    double lng = 0;
    m_bridge->getClickedPoint(&lat, &lng);
    send(MapsRequests::reverseGeocodeUrl(serviceBase(), m_key, lat, lng), &mapApi::getRueData);
}

void mapApi::EraseBuffer()
{
    m_buffer.clear();
}

void mapApi::getPaysData()
{
    if (!readCurrentReply())
        return;
    qDebug() << logExcerpt(m_buffer);
    const QStringList list = MapsReplies::countryPredictions(m_buffer);
    for (const QString& value : list)
        qDebug() << "pays :" << logExcerpt(value);
    showList(m_paysCompleter, m_paysModel, list);
    releaseCurrentReply();
}

void mapApi::getRueData()
{
    if (!readCurrentReply())
        return;
    const QStringList list = MapsReplies::formattedAddresses(m_buffer);
    for (const QString& address : list)
        qDebug() << "Formatted address :" << logExcerpt(address);
    // Released before the results are handed out: a slot or showAddressOnMap may start a new
    // request, and releasing afterwards would drop that one instead. m_buffer keeps the bytes for
    // the lookup.
    releaseCurrentReply();
    switch (m_debugMode) {
    case 0:
        showList(m_rueCompleter, m_rueModel, list);
        break;
    case 1:
        showList(m_rueDebugCompleter, m_rueDebugModel, list);
        break;
    case 2:
        if (list.isEmpty()) {
            qDebug() << "no click adress found";
        } else {
            emit setTextToEdit(list.first());
            showAddressOnMap(list.first());
        }
        break;
    default:
        break;
    }
}

void mapApi::setseletedPays(QString pays)
{
    m_pays = pays;
}

void mapApi::setselectedAddress(QString adresse)
{
    // Holds the plain address just until showAddressOnMap replaces it with the matching result
    // fragment, which getValidatedAddress needs.
    m_selectedResult = adresse;
    showAddressOnMap(adresse);
}

// Looks the address up in m_buffer and asks the service only when that is empty. Each try sends a
// request and then waits the full m_retryWaitMs, even if the reply comes sooner; four tries at
// 1000 ms take about 4 seconds. A new try supersedes the one before, so a reply must arrive within
// one wait to be read.
void mapApi::showAddressOnMap(QString address)
{
    QPointer<mapApi> self(this);
    for (int attempt = 0; attempt < 4 && m_buffer.isEmpty(); ++attempt) {
        rueDebug_geoloc(address);
        qDebug() << "buffer empty" << attempt;
        QEventLoop wait;
        QTimer::singleShot(m_retryWaitMs, &wait, &QEventLoop::quit);
        KvEvents::exec(wait);
        if (!self)
            return; // the host went away during the wait
    }
    m_selectedResult = MapsReplies::findResult(m_buffer, address);
    double lat = 0;
    double lng = 0;
    parseLocation(m_selectedResult, &lat, &lng);
    // (0, 0) stands for no location. Testing with "or" keeps points with one zero coordinate, such
    // as (51.5, 0) on the Greenwich meridian.
    if (lat != 0.0 || lng != 0.0) {
        addSelectionMapMarker(QPointF(lat, lng), address);
        emit sig_activateAdresse(true);
    } else {
        qDebug() << "Point error";
    }
}

void mapApi::findAndSetMapCustomAdresse(QString adresse)
{
    // Sends no request and sets no marker: the address has to be in the last reply, otherwise the
    // map stays where it is. m_selectedResult is replaced in either case.
    m_selectedResult = MapsReplies::findResult(m_buffer, adresse);
    double lat = 0;
    double lng = 0;
    parseLocation(m_selectedResult, &lat, &lng);
    if (lat != 0.0 || lng != 0.0)
        centerOnPoint(lat, lng);
    else
        qDebug() << "Point error";
}

void mapApi::parseLocation(const QString& xml, double* lat, double* lng) const
{
    MapsReplies::parseLocation(xml, lat, lng);
}

AdresseData mapApi::getValidatedAddress() const
{
    return MapsReplies::validatedAddress(m_selectedResult);
}

void mapApi::askValidation()
{
    QMessageBox box(QMessageBox::Question, QString(), tr("Confirmer votre adresse?"),
        QMessageBox::Yes | QMessageBox::No, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setButtonText(QMessageBox::Yes, tr("Oui"));
    box.setButtonText(QMessageBox::No, tr("Non"));
    box.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/Kelvorante_logo.ico")));
    box.setStyleSheet(QStringLiteral("QWidget{background: rgb(93,93,93);color: white;}QLineEdit, QTextEdit, "
                                     "QComboBox {background: white;color: black;}"));
    if (DialogSeams::execMessageBox(box) == QMessageBox::Yes)
        emit accepted();
}

void mapApi::slt_adresseNOk()
{
    emit sig_activateAdresse(false);
}

void mapApi::activatedAdresse()
{
    emit sendActivateAdresse(true);
}

void mapApi::unActivatedAdresse()
{
    emit sendActivateAdresse(false);
}

void mapApi::sslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    // Logged only: a certificate the system does not trust fails the reply.
    for (const QSslError& error : errors)
        qDebug() << "Maps SSL error" << MapsRequests::forLog(reply->url())
                 << logExcerpt(error.errorString(), MaxLoggedTextChars);
}

// ---- Map page -------------------------------------------------------------------

QString mapApi::getMapUrl(QString mapUrl)
{
    // Returns the file's text, not an address. A file that cannot be opened gives an empty string,
    // which then serves as the page template.
    QFile file(mapUrl);
    qDebug() << "Loading html test file : " << file.exists();
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QPointF mapApi::companyPosition() const
{
    // x is the latitude and y the longitude; without a company the point is (0, 0).
    return m_company ? QPointF(m_company->lat, m_company->lon) : QPointF();
}

void mapApi::registerBridge()
{
    if (m_view && m_bridge)
        m_view->page()->mainFrame()->addToJavaScriptWindowObject(
            QStringLiteral("myObject"), m_bridge, QWebFrame::QtOwnership);
}

void mapApi::loadMapPage()
{
    if (!m_view)
        return;
    MapScripts::PageParameters parameters;
    parameters.companyPosition = companyPosition();
    QPointF point;
    if (MapScripts::parsePoint(KvConfig::getString(KvConfig::Key::MapsDefaultPosition), &point))
        parameters.defaultPosition = point;
    // A start point that does not parse falls back on the setting's default value. The default
    // position has no such fallback and is left as PageParameters sets it.
    if (!MapScripts::parsePoint(KvConfig::getString(KvConfig::Key::MapsStartPoint), &point))
        MapScripts::parsePoint(KvConfig::defaultValue(KvConfig::Key::MapsStartPoint).toString(), &point);
    parameters.startPoint = point;
    parameters.scriptUrl = MapScripts::scriptUrl(
        QUrl(KvConfig::getString(KvConfig::Key::MapsScriptUrl)), KvConfig::getString(KvConfig::Key::MapsPageKey));
    parameters.offlineText = tr("Carte indisponible : le service de cartographie ne peut pas être joint. "
                                "Vérifiez votre connexion internet.");
    const QString html = MapScripts::page(m_pageText, parameters);

    // The bridge must be in the page before its first callback: it is put back
    // each time the page's window object is cleared, which happens before any
    // script of the new content runs.
    if (!m_bridge)
        m_bridge = new JavascriptObject(this);
    QWebFrame* frame = m_view->page()->mainFrame();
    // loadMapPage may run again on the same frame; the unique connection keeps registerBridge from
    // running twice per clear.
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, &mapApi::registerBridge, Qt::UniqueConnection);
    frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    m_view->setContent(html.toUtf8(), QString(), QUrl());
    registerBridge();
}

void mapApi::runScript(const QString& script)
{
    if (m_view)
        m_view->page()->mainFrame()->evaluateJavaScript(script);
}

void mapApi::addSelectionMapMarker(QPointF mPoint, QString addr)
{
    runScript(MapScripts::selectionMarker(mPoint, m_company ? m_company->nom : QString(), addr, tr("Moi")));
}

void mapApi::addMapMarker(QPointF mPoint, QString nom, QString cpl, QString des, QString id, QString addr)
{
    Q_UNUSED(cpl)
    Q_UNUSED(des)
    runScript(MapScripts::laboratoryMarker(mPoint, nom, id, addr, tr("Moi")));
}

void mapApi::AddCustomMarker(QPointF mPoint, QString id)
{
    runScript(MapScripts::ownMarker(mPoint, id, tr("Moi")));
}

void mapApi::removeAllMapMarkers()
{
    runScript(MapScripts::clearMarkers());
    // Put back after the clearing, so that the company's own position stays marked; its empty id
    // names no laboratory.
    AddCustomMarker(companyPosition(), QString());
}

void mapApi::selectMarker(QString idCloud)
{
    qDebug() << "Open marker from button click " << logExcerpt(idCloud);
    bool ok = false;
    // The script receives the parsed number, never the caller's text: "17" opens marker 17, while
    // "17a" and an empty string stop below.
    const uint id = idCloud.toUInt(&ok, 10);
    if (!ok) {
        qDebug() << "Marker id is not a number; no marker opened";
        return;
    }
    runScript(MapScripts::selectMarker(id));
}

void mapApi::centerOnCompany()
{
    runScript(MapScripts::centerMap(companyPosition()));
}

void mapApi::centerOnPoint(double lat, double lng)
{
    runScript(MapScripts::centerMap(MapScripts::centreTarget(QPointF(lat, lng), companyPosition())));
}

void mapApi::javascriptLoaded()
{
    emit mapLoaded(true);
}

void mapApi::javascriptClick()
{
    // 0 when the bridge is gone or the page's id was not a number; the signal is emitted even
    // then.
    const uint id = m_bridge ? m_bridge->lastClickedId() : 0;
    qDebug() << "Marker clicked ; idCloudSociete = " << id;
    emit markerClicked(id);
}

void mapApi::javascriptMapMoved()
{
    if (!m_bridge)
        return;
    const QList<float> bounds = m_bridge->getBounds();
    // The list is empty until the page has reported bounds, and at() needs a valid index.
    if (bounds.size() != 4)
        return;
    qDebug() << "Need to redraw laboratories" << bounds.at(0) << bounds.at(1) << bounds.at(2) << bounds.at(3);
    emit mapBoundsChanged(bounds.at(0), bounds.at(1), bounds.at(2), bounds.at(3));
}
