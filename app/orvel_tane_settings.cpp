// The settings dialog kept by the main window.

#include "app/orvel_tane.h"

#include "core/progress.h"
#include "directory/ui/dialogadresse.h"
#include "settings/ui/addressseam.h"
#include "settings/ui/firstopen.h"
#include "settings/ui/firstopennext.h"
#include "settings/ui/parametresdialog.h"

#include <QDebug>

void Orvel_Tane::buildSettingsDialog()
{
    // The settings dialog and the first-run address step open the directory's
    // address dialog.
    setAddressDialog(&dialogAdresse);
    mParametres = new ParametresDialog(mUtilisateur, mSociete, mSqlTools, mUsbDevice, mWifiDevice, mMessenger);
}

void Orvel_Tane::connectSettingsDialog()
{
    // The dialog's progress goes the way of the other components' (the loading bar listens there).
    KvProgress* bar = progress();
    connect(mParametres, &ParametresDialog::loadingStart, bar, &KvProgress::loadingStart);
    connect(mParametres, &ParametresDialog::loadingInc, bar, &KvProgress::loadingInc);
    connect(mParametres, &ParametresDialog::loadingStop, bar, &KvProgress::loadingStop);
    connect(mParametres, &ParametresDialog::buildFicheList, this, &Orvel_Tane::build_fiche_list);
    connect(
        mParametres, &ParametresDialog::goToUserPage, this, &Orvel_Tane::ShowUserSelectionWidget, Qt::DirectConnection);
    connect(mParametres, &ParametresDialog::archiveDirChanged, this, &Orvel_Tane::buildArchiveListe);
}

void Orvel_Tane::releaseSettingsDialog()
{
    delete mParametres;
    mParametres = nullptr;
}

bool Orvel_Tane::runFirstRunDialogs(const QString& version)
{
    if (firstRunStandIn)
        return firstRunStandIn(version);
    qDebug() << "OTN : First run: account setup shown";
    FirstOpen first(mSqlTools, mSociete, version, nullptr);
    if (first.exec() != QDialog::Accepted) {
        qDebug() << "OTN : first run abandoned";
        return false;
    }
    if (!first.cloudRestored) {
        FirstOpenNext next(mSociete, nullptr);
        next.exec();
    }
    return true;
}
