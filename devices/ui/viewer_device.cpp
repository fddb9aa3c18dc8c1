/*
 * Shows one button per camera found and runs the transfer of the one clicked. The constructor
 * looks for a USB camera once and, unless the picker is USB only, lets Wi-Fi discovery add buttons
 * as responses arrive. The list deviceButtons drives the layout: its size gives the next grid
 * place, and its first entry may be a placeholder that goes when a camera appears. A USB camera
 * found by the scan stays open until its button is clicked, and both click slots close the window
 * before they start a transfer.
 */
#include "devices/ui/viewer_device.h"

#include "analysis/image.h"
#include "devices/usb_device.h"
#include "devices/viewer_cameras.h"
#include "devices/wifi_device.h"
#include "widgets/mnemonic.h"
#include "widgets/qmessageboxx.h"

#include <QCommandLinkButton>
#include <QDebug>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace
{

const char* const StyleSheet = "background: rgb(93,93,93); color: white;";
// The search placeholder's size; it grows when its text needs more.
const QSize PlaceholderSize(350, 100);

} // namespace

viewer_device::viewer_device(usb_device* usb, wifi_device* wifi, uint idFiche, uint idUser, uint idCloudSociete,
    QString nomSociete, uint idCloudUser, bool deleteMode, bool usbOnly)
    : QDialog(nullptr)
    , idFiche(idFiche)
    , idUser(idUser)
    , idCloudSociete(idCloudSociete)
    , nomSociete(nomSociete)
    , idCloudUser(idCloudUser)
    , deleteMode(deleteMode)
    , usb(usb)
    , wifi(wifi)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumWidth(350);
    setWindowTitle(tr("Machine(s) Kelvorante™ disponible(s)"));
    setMinimumSize(450, 100);
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/icon-otn-alone.png")));
    grid = new QGridLayout(this);

    // Only the picker that scans Wi-Fi listens to the discovery.
    if (!usbOnly)
        connect(wifi, &wifi_device::deviceDiscoverResponse, this, &viewer_device::deviceDiscoverResponse);

    // Created for a USB-only picker too, where it is not started, so the destructor and
    // getListeFicheUSB can stop it without a check.
    scanTimer = new QTimer(this);
    connect(scanTimer, &QTimer::timeout, wifi, &wifi_device::updateScanDevices);
    if (!usbOnly)
        scanTimer->start(CameraPicker::ScanIntervalMs);

    auto* placeholder = new QToolButton;
    placeholder->setAutoRaise(true);
    placeholder->setEnabled(false);
    placeholder->setFixedSize(PlaceholderSize);
    placeholder->setText(tr("Recherche d'appareil(s) Kelvorante™ …"));
    placeholder->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    placeholder->setObjectName(QStringLiteral("default"));
    deviceButtons.append(placeholder);
    grid->addWidget(placeholder, 0, 0);
    shadeGuides.clear();

    // A camera found here deletes the placeholder, so from this point the pointer may be used only
    // after the first button's object name has been tested.
    scanUSBDevices();
    if (!usbOnly) {
        wifi->startScanDevices();
    } else if (!deviceButtons.isEmpty() && deviceButtons.first()->objectName() == QLatin1String("default")) {
        // The USB camera is looked for once: no camera, the search is over.
        placeholder->setText(
            tr("Aucun appareil Kelvorante™ n'est branché en USB.\nBranchez l'appareil, allumez-le,\npuis "
               "rouvrez cette fenêtre."));
    }

    setStyleSheet(QString::fromLatin1(StyleSheet));
    // The placeholder grows to show its text whole, in every language and
    // with the look just set.
    if (!deviceButtons.isEmpty() && deviceButtons.first()->objectName() == QLatin1String("default")) {
        // expandedTo takes the larger value in each direction: a hint of 420 x 60 gives 420 x 100,
        // and a hint of 200 x 60 keeps 350 x 100.
        QToolButton* shown = deviceButtons.first();
        shown->setFixedSize(shown->sizeHint().expandedTo(PlaceholderSize));
    }
    // This replaces the whole set of flags rather than adding to it, so a flag that must survive
    // has to be named here.
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
}

// The timer and the discovery connection go first, so no response can add a button while the list
// is emptied. The Wi-Fi device is not owned here, so the scan state it keeps is reset by hand.
viewer_device::~viewer_device()
{
    scanTimer->stop();
    delete scanTimer;
    disconnect(wifi, &wifi_device::deviceDiscoverResponse, this, &viewer_device::deviceDiscoverResponse);
    // The next picker reports every camera again.
    wifi->stopScanDevices();
    wifi->foundDevices.clear();
    // A deleted widget leaves its parent's list of children, so the base class destructor does not
    // delete these buttons a second time.
    qDeleteAll(deviceButtons);
    deviceButtons.clear();
    shadeGuides.clear();
}

// Deleting the button also takes it out of the grid, and the shorter list frees index 0 for the
// first camera. Without a placeholder the call does nothing.
void viewer_device::removePlaceholder()
{
    if (!deviceButtons.isEmpty() && deviceButtons.first()->objectName() == QLatin1String("default"))
        delete deviceButtons.takeFirst();
}

// Takes the grid place from the list's size before the append: with two buttons present, the new
// one gets index 2. A placeholder must be removed beforehand or it counts as a camera. The caller
// sets the click handler on the button returned.
QToolButton* viewer_device::addCameraButton(const QString& text, const QString& iconPath)
{
    const CameraPicker::GridPlace place = CameraPicker::placeFor(deviceButtons.size());
    auto* button = new QToolButton;
    button->setFixedSize(175, 100);
    // Qt reads an ampersand in a button's text as a shortcut mark, hence the escaping of names
    // that come from a device.
    button->setText(escapeMnemonic(text));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(QIcon(iconPath));
    button->setIconSize(QSize(80, 80));
    deviceButtons.append(button);
    grid->addWidget(button, place.row, place.column);
    return button;
}

// When a camera answers, it is left open on return, because getListeFicheUSB queries its screen
// without opening it first. When none opens, the list and the placeholder stay as they are.
void viewer_device::scanUSBDevices()
{
    // openDevice overwrites the stored handle, so one left from earlier has to be closed first or
    // it would be lost.
    usb->closeDevice();
    if (!usb->openDevice())
        return;
    // getLabel sends GetLabel and gathers the 25-byte answer after its wait.
    const QByteArray label = usb->getLabel().left(25);
    removePlaceholder();
    QToolButton* button
        = addCameraButton(CameraPicker::usbButtonText(label), QStringLiteral(":/Icon/icon/icon-otn-USB.png"));
    button->setCheckable(false);
    connect(button, &QToolButton::clicked, this, &viewer_device::getListeFicheUSB);
}

void viewer_device::scanWIFIDevices()
{
    wifi->startScanDevices();
}

void viewer_device::deviceDiscoverResponse(QString msg)
{
    removePlaceholder();
    // Computed before addCameraButton lengthens the list, so this is the same cell the button
    // gets, and the window's minimum size is set for it.
    const CameraPicker::GridPlace place = CameraPicker::placeFor(deviceButtons.size());
    QToolButton* button = addCameraButton(WifiLink::deviceName(msg), QStringLiteral(":/Icon/icon/icon-otn-WIFI.png"));
    // getListeFicheWifi finds the clicked camera by its checked state and passes the object name
    // on, so the button must be checkable and must carry the whole message, not just the name
    // shown.
    button->setCheckable(true);
    button->setObjectName(msg);
    connect(button, &QToolButton::clicked, this, &viewer_device::getListeFicheWifi);
    setMinimumWidth(CameraPicker::minimumWidthFor(place));
    setMinimumHeight(CameraPicker::minimumHeightFor(place));
}

void viewer_device::getListeFicheWifi()
{
    // The transfer runs inside this call; discovery goes on meanwhile.
    const QList<QToolButton*> current = deviceButtons;
    // Qt toggles a checkable button before it emits clicked, so the button just clicked is already
    // checked here. The loop walks a copy because a discovery response may append to the member
    // list during the transfer.
    for (QToolButton* button : current) {
        if (!button->isChecked())
            continue;
        // This hides the window and asks exec() to end, but exec() returns to its caller only
        // after this slot has finished.
        accept();
        wifi->getListFiche(button->objectName(), idFiche, idUser, idCloudSociete, nomSociete, idCloudUser, deleteMode);
    }
}

// Expects the device as scanUSBDevices left it, open. The scan timer is stopped so that no Wi-Fi
// scan update starts during the USB exchange.
void viewer_device::getListeFicheUSB()
{
    scanTimer->stop();
    accept();
    if (!usb->isHomeScreen()) {
        usb->closeDevice();
        return;
    }
    // Reopening purges the receive queue and sets the read timeouts again, so bytes left from the
    // screen query are not taken for an answer.
    usb->closeDevice();
    if (!usb->openDevice())
        return;
    // Only whether the list is empty matters here: chooseShadeGuide replaces its contents with the
    // guides loaded for the camera's format.
    if (shadeGuides.isEmpty())
        usb->getListFiche(idFiche, idUser, idCloudSociete, nomSociete, idCloudUser, deleteMode);
    else
        chooseShadeGuide();
    usb->closeDevice();
}

// Needs the USB device open, and getListeFicheUSB closes it afterwards. Cancelling, or confirming
// with no guide checked, sends nothing.
void viewer_device::chooseShadeGuide()
{
    QDialog dialog(nullptr);
    dialog.setObjectName(QStringLiteral("teintierDialog"));
    dialog.setWindowTitle(tr("Choix du teintier"));
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/teintier.png")));
    dialog.resize(300, 600);
    dialog.setFixedWidth(300);
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    layout->addWidget(list);
    dialog.setStyleSheet(QString::fromLatin1(StyleSheet));

    // Asked once and used both to load the guides and to pack the chosen one, so the two agree on
    // the format.
    const bool newFormat = usb->isNewKV();
    qDebug() << "isNewKV :" << newFormat;
    {
        // Only the list of guides is kept; the image object is freed before the dialog is shown.
        auto guides = std::make_unique<image>();
        guides->chargementTeintes(newFormat);
        shadeGuides = guides->shadeGuides;
    }

    // Filled in step with shadeGuides, so an index in one is valid in the other.
    QList<QCommandLinkButton*> choices;
    for (const shade_guide& guide : qAsConst(shadeGuides)) {
        auto* item = new QListWidgetItem(list);
        auto* choice = new QCommandLinkButton(escapeMnemonic(guide.nom),
            tr("Fabricant : ") + escapeMnemonic(guide.libelle) + QStringLiteral("\n") + tr("Teintes : ")
                + QString::number(guide.nbPoudres) + QStringLiteral("\n") + tr("Version : ")
                + guide.date.toString(QStringLiteral("yyyy-MM-dd")));
        choice->setIcon(QIcon(QStringLiteral(":/Icon/icon/teintier.png")));
        choice->setIconSize(QSize(30, 30));
        choice->setCheckable(true);
        // Exclusive among buttons with the same parent, which setItemWidget gives them. None is
        // checked at the start.
        choice->setAutoExclusive(true);
        choice->setFixedSize(250, 110);
        // The row takes its height from the item, not from the widget placed on it, so both need
        // the same size.
        item->setSizeHint(QSize(250, 110));
        list->setItemWidget(item, choice);
        choices.append(choice);
    }
    auto* configure = new QPushButton(QIcon(QStringLiteral(":/Icon/icon/icon-otn.png")), tr("Configurer"), &dialog);
    configure->setObjectName(QStringLiteral("configurer"));
    configure->setIconSize(QSize(40, 40));
    layout->addWidget(configure);
    connect(configure, &QPushButton::clicked, &dialog, &QDialog::accept);

    if (dialog.exec() != QDialog::Accepted)
        return;
    int chosen = -1;
    for (int i = 0; i < choices.size() && chosen < 0; ++i)
        if (choices.at(i)->isChecked())
            chosen = i;
    if (chosen < 0)
        return;
    const shade_guide guide = shadeGuides.at(chosen);
    const bool sent = usb->sendShadeGuide(guide, newFormat);
    qmessageboxx box;
    box.setWindowTitle(tr("Modification teintier"));
    box.setText(sent ? tr("Le Kelvorante™ va s'éteindre automatiquement. Le teintier de référence du Kelvorante™ a "
                          "été modifié avec succès.")
                + QStringLiteral("\n")
                + tr("Les modifications seront effectives à la prochaine mise sous tension du Kelvorante™.")
                     : tr("Une erreur s'est produite lors du transfert du teintier. Aucune modification du "
                          "Kelvorante™ n'a été effectuée."));
    box.exec();
}
