#include "directory/ui/market.h"
#include "ui_market.h"

#include "core/config.h"
#include "directory/ui/mapapi.h"
#include "directory/ui/marketitem.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/qmessageboxx.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QDebug>
#include <QIcon>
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
    connect(m_maps, &mapApi::mapLoaded, ui->butMonAdresse, &QPushButton::click);
    const auto activated = QOverload<const QString&>::of(&QCompleter::activated);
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
    m_bounds[0] = SWlat;
    m_bounds[1] = SWlon;
    m_bounds[2] = NElat;
    m_bounds[3] = NElon;
    const LaboratoryColumns result
        = m_search.inBounds ? m_search.inBounds(SWlat, SWlon, NElat, NElon, m_logins) : LaboratoryColumns();
    showLogoPage();
    m_maps->removeAllMapMarkers();
    ui->mlistRes->clear();
    fill(result);
}

void market::findWithUserInput()
{
    const QString text = LaboratoryFinder::searchText(ui->editText->text());
    if (text.isEmpty())
        return;
    const LaboratoryColumns result = m_search.byFilter ? m_search.byFilter(text, m_logins) : LaboratoryColumns();
    m_maps->removeAllMapMarkers();
    ui->mlistRes->clear();
    fill(result);
}

void market::fill(const LaboratoryColumns& result)
{
    const QList<marketRow> rows = LaboratoryFinder::rows(result);
    for (const marketRow& row : rows) {
        ui->mlistRes->addItem(new marketItem(LaboratoryFinder::entryText(row), row));
        m_maps->addMapMarker(LaboratoryFinder::position(row), row.value(QStringLiteral("nom")).toString(),
            row.value(QStringLiteral("complement_nom")).toString(), row.value(QStringLiteral("description")).toString(),
            QString::number(row.value(QStringLiteral("idSocieteCloud")).toUInt()), LaboratoryFinder::addressText(row));
    }
}

void market::laboSelected(QListWidgetItem* mItem)
{
    auto* item = dynamic_cast<marketItem*>(mItem);
    if (!item)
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
    const uint id = item->id;
    if (!m_tools->addCloudContact(uint(m_user->idUtilisateur), id)) {
        // The window stays open so that the user can try again or leave.
        qDebug() << "Laboratory" << id << "could not be added to the contacts";
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(tr("Impossible d'ajouter ce laboratoire à vos contacts. Veuillez réessayer plus tard."));
        box.exec();
        return;
    }
    emit selectCloudCol(id);
    close();
}

void market::textFindMode(bool b)
{
    if (b) {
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
    m_maps->findAndSetMapCustomAdresse(ui->editAutreAdresse->text());
}

void market::editTextChanged(QString txt)
{
    ui->butText->setEnabled(!txt.isEmpty());
}

void market::enableButAutreAdresse()
{
    ui->butAutreAdresse->setEnabled(true);
}

void market::disableButAutreAdresse()
{
    ui->butAutreAdresse->setEnabled(false);
}
