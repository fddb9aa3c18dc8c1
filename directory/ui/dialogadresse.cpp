/*
 * Runs the dialog in which the company's address is searched by country and street or chosen on
 * the map, then stores the confirmed one. mapApi does the lookups and drives the map; the
 * connections made here carry its signals to the fields and the button, and the typed texts back
 * to it. The company is written only after the dialog was accepted: a snapshot is taken, the
 * address applied, then saved, and a failed save puts the snapshot back.
 */
#include "directory/ui/dialogadresse.h"

#include "core/logtext.h"
#include "core/ownevents.h"
#include "directory/directorylogic.h"
#include "directory/ui/mapapi.h"
#include "store/societe.h"
#include "widgets/qmessageboxx.h"

#include <QCommandLinkButton>
#include <QCompleter>
#include <QDebug>
#include <QDialog>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebView>

namespace
{
int& mapWaitMs()
{
    // 10000 ms, so 10 seconds, unless replaced; a new value holds for every later dialog of the
    // process.
    static int ms = 10000;
    return ms;
}
} // namespace

void setDialogAdresseMapWaitForTests(int ms)
{
    mapWaitMs() = ms;
}

int dialogAdresse(societe* company)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("dialogAdresse"));
    dialog.setWindowTitle(QObject::tr("Renseigner son adresse"));
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/LOGO KELVORANTE SOFT version b blanche.png")));
    dialog.setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    dialog.setStyleSheet(
        QStringLiteral("QWidget{background: rgb(93,93,93);color: white;}QLineEdit, QTextEdit, "
                       "QComboBox {background: white;color: black;}QPushButton:!hover{ border:none; }"));

    // Declared after dialog and so destroyed before it, while the widgets that the connected
    // lambdas point to still exist.
    mapApi maps(company);
    maps.setAddressMode(true);

    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new QWidget(&dialog);
    box->setObjectName(QStringLiteral("boxRecherche"));
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    box->setStyleSheet(QStringLiteral(
        " QWidget#boxRecherche { border-style: outset; border-width:8px; border-color:  rgb(4,174,209);}"));
    auto* boxLayout = new QVBoxLayout(box);

    auto* groupAdresse = new QGroupBox(QObject::tr("Recherche d'adresse"), box);
    auto* adresseLayout = new QHBoxLayout(groupAdresse);
    auto* pays = new QLineEdit(groupAdresse);
    pays->setObjectName(QStringLiteral("pays"));
    pays->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    pays->setCompleter(maps.paysCompleter());
    auto* rue = new QLineEdit(groupAdresse);
    rue->setObjectName(QStringLiteral("rue"));
    rue->setCompleter(maps.rueCompleter());
    rue->setPlaceholderText(QObject::tr("Taper l'adresse complète..."));
    // Closed until a country is chosen from the suggestions of pays.
    rue->setEnabled(false);
    adresseLayout->addWidget(new QLabel(QObject::tr("Pays :"), groupAdresse));
    adresseLayout->addWidget(pays);
    adresseLayout->addWidget(new QLabel(QObject::tr("Adresse :"), groupAdresse));
    adresseLayout->addWidget(rue);

    auto* groupCarte = new QGroupBox(QObject::tr("Recherche carte"), box);
    auto* carteLayout = new QHBoxLayout(groupCarte);
    auto* selection = new QLineEdit(groupCarte);
    selection->setObjectName(QStringLiteral("selection"));
    selection->setReadOnly(true);
    carteLayout->addWidget(new QLabel(QObject::tr("Sélection :"), groupCarte));
    carteLayout->addWidget(selection);

    boxLayout->addWidget(groupAdresse);
    boxLayout->addWidget(groupCarte);

    auto* valider = new QCommandLinkButton(QObject::tr("Valider l'adresse"), &dialog);
    valider->setObjectName(QStringLiteral("valider"));
    valider->setEnabled(false);
    valider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    layout->addWidget(box);
    layout->addWidget(maps.mapView());
    layout->addWidget(valider);
    maps.loadMapPage();

    // 1
    QObject::connect(pays, &QLineEdit::textEdited, &maps, [&maps, rue, selection](const QString& text) {
        maps.pays_geoloc(text);
        maps.slt_adresseNOk();
        emit maps.sendActivateAdresse(false);
        rue->clear();
        selection->clear();
    });
    // 2 to 5
    QObject::connect(&maps, &mapApi::sendActivateAdresse, rue, &QLineEdit::setEnabled);
    // The button follows mapApi, with one more condition: when told to switch on, the validated
    // address must also give a position. If it does not, the button stays off and the reason goes
    // to the log.
    QObject::connect(&maps, &mapApi::sig_activateAdresse, valider, [&maps, valider](bool on) {
        double lat = 0;
        double lon = 0;
        QString why;
        if (on && !CompanyAddress::position(maps.getValidatedAddress(), &lat, &lon, &why)) {
            qDebug() << "Adresse : validation stays off," << logExcerpt(why, MaxLoggedTextChars);
            on = false;
        }
        valider->setEnabled(on);
    });
    // The button does not close the dialog itself: its click calls askValidation(), and the dialog
    // is accepted once mapApi emits accepted.
    QObject::connect(&maps, &mapApi::accepted, &dialog, &QDialog::accept);
    QObject::connect(&maps, &mapApi::setTextToEdit, &dialog, [rue, selection](const QString& text) {
        rue->clear();
        selection->setText(text);
    });
    // 6
    QObject::connect(maps.paysCompleter(), QOverload<const QString&>::of(&QCompleter::activated), rue,
        [rue] { rue->setEnabled(true); });
    // 7
    QObject::connect(rue, &QLineEdit::textEdited, &maps, [&maps](const QString& text) {
        maps.rue_geoloc(text);
        maps.slt_adresseNOk();
        maps.setDebugMode(0);
    });
    // 8
    QObject::connect(valider, &QCommandLinkButton::clicked, &maps, &mapApi::askValidation);
    // 9
    QObject::connect(selection, &QLineEdit::textChanged, &dialog, [rue, pays] {
        rue->setEnabled(false);
        pays->clear();
    });

    const CompanyAddress::Prefill prefill = CompanyAddress::prefill(*company);
    // A company without an address skips the wait, and the dialog opens at once with its default
    // placeholders.
    if (prefill.hasAddress) {
        if (prefill.streetAddress) {
            pays->setPlaceholderText(prefill.paysPlaceholder);
            rue->setPlaceholderText(prefill.ruePlaceholder);
        }
        // Without the maps script the page never reports: open on its notice.
        QEventLoop wait;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&maps, &mapApi::mapLoaded, &wait, &QEventLoop::quit);
        QObject::connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
        bound.start(mapWaitMs());
        KvEvents::exec(wait);
        // Tells which of the two signals ended the wait. If the map loads after 3 of the 10
        // seconds, the timer is still active and the marker is set; after a time-out the
        // single-shot timer is inactive and only the log is written.
        if (bound.isActive())
            maps.addSelectionMapMarker(QPointF(company->lat, company->lon), prefill.markerText);
        else
            qDebug() << "Adresse : the map did not load; the dialog opens without it";
    }

    const int result = dialog.exec();
    if (result != QDialog::Accepted)
        return 0;
    const AdresseData data = maps.getValidatedAddress();
    // Taken before apply(), which writes to the company, so that the former address is still at
    // hand if saving fails.
    const CompanyAddress::Snapshot before = CompanyAddress::snapshot(*company);
    QString why;
    if (!CompanyAddress::apply(*company, data, &why)) {
        qDebug() << "Adresse : address refused," << logExcerpt(why, MaxLoggedTextChars);
        qmessageboxx box;
        box.setWindowTitle(QObject::tr("Erreur"));
        box.setText(QObject::tr("Cette adresse ne donne pas de position valable. Veuillez en choisir une autre."));
        box.exec();
        return 0;
    }
    if (!company->saveAdresse(data)) {
        // Without this the company in memory would keep an address that was not stored, although
        // the caller gets 0.
        CompanyAddress::restore(*company, before);
        qmessageboxx box;
        box.setWindowTitle(QObject::tr("Erreur"));
        box.setText(QObject::tr("L'adresse n'a pas pu être enregistrée. Veuillez réessayer."));
        box.exec();
        return 0;
    }
    return 1;
}
