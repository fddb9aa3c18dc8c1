/*
 * Window for finding a laboratory on a map or by name and adding it to the user's contacts. Map
 * moves and the text field both end in runSearch, which queries through m_search, then rebuilds
 * the markers and the list together so that they show the same laboratories. Picking one in the
 * list opens its marker, and clicking a marker selects its entry, with the cloud id as the link.
 * Searching and adding wait with events running, so the window can be used or even destroyed
 * meanwhile; code after such a wait checks a QPointer to the window before touching members.
 */
#include "directory/ui/market.h"
#include "ui_market.h"

#include "core/config.h"
#include "directory/ui/mapapi.h"
#include "directory/ui/marketitem.h"
#include "store/cloudroad.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/qmessageboxx.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QDebug>
#include <QIcon>
#include <QPointer>
#include <QWebView>

market::market(SQL_tools* tools, societe* company, utilisateur* user, QStringList collaborationLogins, QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::market)
    , m_tools(tools)
    , m_company(company)
    , m_user(user)
    , m_maps(nullptr)
    , m_logins(collaborationLogins)
    , m_search(LaboratorySearch::cloud(tools))
{
    ui->setupUi(this);
    // The window is made of docks alone, so the designer's central widget is removed.
    delete ui->centralwidget;
    setCentralWidget(nullptr);
    setWindowModality(Qt::ApplicationModal);
    setDockOptions(QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
    setWindowTitle(tr("Recherche laboratoire"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/LOGO KELVORANTE SOFT version b blanche.png")));
    ui->labelMonAdresse->setPixmap(QPixmap(QStringLiteral(":/Icon/icon/cibleMarket.png")));
    const QIcon next(QStringLiteral(":/Icon/icon/suivant.png"));
    ui->butMonAdresse->setIcon(next);
    ui->butAutreAdresse->setIcon(next);
    ui->butText->setIcon(next);

    m_maps = new mapApi(company);
    // Off, so that a click on the map itself starts no reverse geocoding here.
    m_maps->setAddressMode(false);
    m_maps->loadMapPage();

    ui->mWebView->setAcceptDrops(false);
    ui->mWebView->setContextMenuPolicy(Qt::NoContextMenu);
    showLogoPage();

    ui->dockCarte->setWidget(m_maps->mapView());
    ui->editAutreAdresse->setCompleter(m_maps->rueCompleter());

    connect(ui->mlistRes, &QListWidget::itemClicked, this, &market::laboSelected);
    connect(ui->mlistRes, &QListWidget::itemDoubleClicked, this, &market::itemSelected);
    connectBounds();
    connect(m_maps, &mapApi::markerClicked, this, &market::laboSelectedWithMapClick);
    // Once the page is ready, the window starts as if the user had pressed this button: results
    // and fields cleared, map centred on the company.
    connect(m_maps, &mapApi::mapLoaded, ui->butMonAdresse, &QPushButton::click);
    const auto activated = QOverload<const QString&>::of(&QCompleter::activated);
    // mapApi connected its own slot to this signal in its constructor, so the address is marked
    // first and the map centred on it afterwards.
    connect(m_maps->rueCompleter(), activated, m_maps, &mapApi::findAndSetMapCustomAdresse);
    connect(m_maps->rueCompleter(), activated, this, &market::enableButAutreAdresse);
    connect(ui->editText, &lineEdit_KV::focussOn, this, &market::clearLoboratoriesMapAndList);
    connect(ui->editText, &lineEdit_KV::textChanged, this, &market::editTextChanged);
    connect(ui->editText, &lineEdit_KV::focussOn, this, &market::disableButAutreAdresse);
    connect(ui->editText, &lineEdit_KV::focussOn, ui->editAutreAdresse, &QLineEdit::clear);
    connect(ui->editText, &lineEdit_KV::focussed, this, &market::textFindMode);
    connect(ui->editText, &lineEdit_KV::returnPressed, this, &market::findWithUserInput);
    connect(ui->editAutreAdresse, &lineEdit_KV::focussOn, this, &market::clearLoboratoriesMapAndList);
    connect(ui->editAutreAdresse, &lineEdit_KV::focussOn, ui->editText, &QLineEdit::clear);
    connect(ui->editAutreAdresse, &lineEdit_KV::textChanged, this, &market::disableButAutreAdresse);
    // textEdited fires for typing but not for clear() or setText(), so emptying the field from
    // code sends no request; textChanged above fires for both.
    connect(ui->editAutreAdresse, &lineEdit_KV::textEdited, m_maps, &mapApi::rue_geoloc);
    connect(ui->butMonAdresse, &QPushButton::clicked, this, &market::clearLoboratoriesMapAndList);
    connect(ui->butMonAdresse, &QPushButton::clicked, this, &market::clickRadioMonAdresse);
    connect(ui->butMonAdresse, &QPushButton::clicked, ui->editAutreAdresse, &QLineEdit::clear);
    connect(ui->butMonAdresse, &QPushButton::clicked, ui->editText, &QLineEdit::clear);
    connect(ui->butMonAdresse, &QPushButton::clicked, this, &market::disableButAutreAdresse);
    connect(ui->butAutreAdresse, &QPushButton::clicked, this, &market::findAndSetMapCustomAdresse);
    connect(ui->butText, &QPushButton::clicked, this, &market::findWithUserInput);
    connect(ui->pbAddContact, &QPushButton::clicked, this, [this] {
        const QList<QListWidgetItem*> selected = ui->mlistRes->selectedItems();
        if (!selected.isEmpty())
            itemSelected(selected.first());
    });
}

market::~market()
{
    delete m_maps; // takes its map view out of the map dock
    m_maps = nullptr;
    delete ui;
    // Also sent by closeEvent, so a window closed and then destroyed emits it twice.
    emit quit();
}

void market::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit quit();
}

void market::connectBounds()
{
    // One connection however often the name field loses the focus: one
    // search per map move.
    connect(m_maps, &mapApi::mapBoundsChanged, this, &market::mapBoundsChanged, Qt::UniqueConnection);
}

void market::showLogoPage()
{
    ui->mWebView->setContent(
        LaboratoryFinder::logoPage(QUrl(KvConfig::getString(KvConfig::Key::CloudStorageBaseUrl))).toUtf8(), QString(),
        QUrl());
}

void market::mapBoundsChanged(float SWlat, float SWlon, float NElat, float NElon)
{
    // Kept in the window and not passed along, so that a search that had to wait uses the newest
    // rectangle.
    m_bounds[0] = SWlat;
    m_bounds[1] = SWlon;
    m_bounds[2] = NElat;
    m_bounds[3] = NElon;
    runSearch(Search::Bounds);
}

void market::findWithUserInput()
{
    const QString text = LaboratoryFinder::searchText(ui->editText->text());
    if (text.isEmpty())
        return;
    m_filter = text;
    runSearch(Search::Filter);
}

void market::runSearch(Search kind)
{
    // A search waits on the cloud with the events running: the map moving
    // again or a second return press meanwhile asks for the next one.
    if (m_searching) {
        // One slot, not a queue: three map moves during a search lead to one further search, and
        // the latest kind replaces an earlier one.
        m_pending = kind;
        return;
    }
    const QPointer<market> self(this);
    m_searching = true;
    for (Search next = kind; next != Search::None;) {
        // Without a matching search function found stays empty, and the list ends up empty too.
        LaboratorySearch::Found found;
        if (next == Search::Bounds && m_search.inBounds)
            found = m_search.inBounds(m_bounds[0], m_bounds[1], m_bounds[2], m_bounds[3], m_logins);
        else if (next == Search::Filter && m_search.byFilter)
            found = m_search.byFilter(m_filter, m_logins);
        if (!self)
            return;
        if (next == Search::Bounds)
            showLogoPage();
        // Cleared after the wait, so the former results stay visible while the search runs.
        m_maps->removeAllMapMarkers();
        ui->mlistRes->clear();
        fill(found);
        // Takes the request that came in meanwhile and frees the slot. With nothing pending, next
        // is None and the loop ends.
        next = m_pending;
        m_pending = Search::None;
    }
    m_searching = false;
}

void market::fill(const LaboratorySearch::Found& found)
{
    const QList<marketRow> rows = LaboratoryFinder::rows(found.columns);
    for (const marketRow& row : rows) {
        ui->mlistRes->addItem(new marketItem(LaboratoryFinder::entryText(row), row));
        m_maps->addMapMarker(LaboratoryFinder::position(row), row.value(QStringLiteral("nom")).toString(),
            row.value(QStringLiteral("complement_nom")).toString(), row.value(QStringLiteral("description")).toString(),
            QString::number(row.value(QStringLiteral("idSocieteCloud")).toUInt()), LaboratoryFinder::addressText(row));
    }
    // Why the list is empty, in its place: no laboratory to pick.
    if (!found.failure.isEmpty()) {
        auto* told = new marketItem(found.failure);
        // Enabled but not selectable, so selectedItems() never hands this line to the add button.
        told->setFlags(Qt::ItemIsEnabled);
        ui->mlistRes->addItem(told);
    }
}

void market::laboSelected(QListWidgetItem* mItem)
{
    auto* item = dynamic_cast<marketItem*>(mItem);
    if (!item || item->id == marketItem::NoLaboratory)
        return;
    if (LaboratoryFinder::isShowableWebPage(item->marketUrl))
        ui->mWebView->load(QUrl(item->marketUrl.trimmed()));
    else
        showLogoPage();
    ui->mWebView->show();
    m_maps->selectMarker(QString::number(item->id));
    ui->pbAddContact->setEnabled(true);
}

void market::laboSelectedWithMapClick(uint id)
{
    // setCurrentItem does not emit itemClicked, so laboSelected is called directly to load the
    // page and enable the button. An id without an entry changes nothing.
    for (int i = 0; i < ui->mlistRes->count(); ++i) {
        auto* item = dynamic_cast<marketItem*>(ui->mlistRes->item(i));
        if (item && item->id == id) {
            laboSelected(item);
            ui->mlistRes->setCurrentItem(item);
        }
    }
}

void market::itemSelected(QListWidgetItem* tmpIndex)
{
    auto* item = dynamic_cast<marketItem*>(tmpIndex);
    if (!item || item->id == marketItem::NoLaboratory)
        return;
    // Copied now: during the wait below a search may clear the list and delete the item.
    const uint id = item->id;
    // The copy reads the laboratory on the cloud: on the network pool, one
    // at a time (a second double click while it waits adds nothing).
    SQL_tools* tools = m_tools;
    const uint idUser = uint(m_user->idUtilisateur);
    CloudRoad::Options options;
    options.barText = tr("Ajout du laboratoire…");
    const QPointer<market> self(this);
    const auto added = CloudRoad::run(
        tools, QStringLiteral("finder-add"), [tools, idUser, id] { return tools->addCloudContact(idUser, id); },
        options);
    // An add already running or given up is left without a message, and the window stays as it is.
    if (!self || added.outcome == CloudRoad::Outcome::Busy || added.outcome == CloudRoad::Outcome::Abandoned)
        return;
    // Two failures meet here: the call did not complete, or it completed and returned false. The
    // text below differs accordingly.
    if (!added.done() || !added.value) {
        // The window stays open so that the user can try again or leave.
        qDebug() << "Laboratory" << id << "could not be added to the contacts";
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(added.done()
                ? tr("Impossible d'ajouter ce laboratoire à vos contacts. Veuillez réessayer plus tard.")
                : CloudRoad::failureText(added.outcome, tr("le laboratoire n'a pas été ajouté à vos contacts"),
                    tr("Vous pourrez réessayer dans quelques instants.")));
        box.exec();
        return;
    }
    // Announced before close(), which emits quit: a listener learns the chosen id before the
    // window reports its end.
    emit selectCloudCol(id);
    close();
}

void market::textFindMode(bool b)
{
    if (b) {
        // While the name field has the focus, map moves must not replace the results of a text
        // search. A search already running is not stopped by this.
        disconnect(m_maps, &mapApi::mapBoundsChanged, this, &market::mapBoundsChanged);
        m_maps->removeAllMapMarkers();
    } else {
        connectBounds();
    }
}

void market::clearLoboratoriesMapAndList()
{
    m_maps->removeAllMapMarkers();
    ui->mlistRes->clear();
}

void market::clickRadioMonAdresse()
{
    m_maps->centerOnCompany();
}

void market::findAndSetMapCustomAdresse()
{
    // The text must match an address in mapApi's last reply, since nothing is requested here.
    m_maps->findAndSetMapCustomAdresse(ui->editAutreAdresse->text());
}

void market::editTextChanged(QString txt)
{
    ui->butText->setEnabled(!txt.isEmpty());
}

void market::enableButAutreAdresse()
{
    // Enabled by picking a completion; editing the text disables it again, so the button stands
    // for an address the service listed.
    ui->butAutreAdresse->setEnabled(true);
}

void market::disableButAutreAdresse()
{
    ui->butAutreAdresse->setEnabled(false);
}
