// What the phone link has to tell the person: a full photo library refuses
// every new set until sets are deleted, which the person would otherwise
// learn only from the log; at the close, the sets received whole are stored
// before the end, the bar saying so.

#include "app/orvel_tane.h"

#include "core/ownevents.h"
#include "core/progress.h"
#include "devices/mobileappserver.h"
#include "devices/mobilelinkthread.h"
#include "widgets/messenger.h"

#include <QDebug>
#include <QElapsedTimer>

void Orvel_Tane::phoneLibraryFull(int setsWaiting)
{
    // Said once: every later refusal would say the same until a set is stored.
    if (!phoneLibraryNotice.isEmpty())
        return;
    phoneLibraryNotice = tr("La bibliothèque photos du téléphone est pleine (%1 séries en attente) : les nouvelles "
                            "photos sont refusées. Supprimez les séries inutiles dans « Application photo » d'une "
                            "fiche.")
                             .arg(setsWaiting);
    mMessenger->addMessageWarning(phoneLibraryNotice, messenger::MajMessages);
}

void Orvel_Tane::phoneSetStored()
{
    if (phoneLibraryNotice.isEmpty())
        return;
    mMessenger->deleteMessage(phoneLibraryNotice);
    phoneLibraryNotice.clear();
}

bool Orvel_Tane::storePhoneSetsBeforeTheEnd()
{
    MobileAppServer* server = mobileAppServer();
    if (!server)
        return false;
    // No new set from now on: the phones see the port closed.
    mMobileLink->stop();
    if (server->waitForStored(0))
        return false;
    // A phone saw its set go: it is stored before the end, as the mail under
    // way is waited for, within the link's bound (what is left then is not
    // told to the phone as stored).
    KvProgress* bar = progress();
    emit bar->loadingStart();
    emit bar->loadingText(tr("Enregistrement des photos reçues du téléphone. Patientez..."));
    QElapsedTimer waited;
    waited.start();
    while (!server->waitForStored(100) && waited.elapsed() < MobileLink::StopGraceMs) {
        KvEvents::runPending();
        emit bar->loadingInc(1);
    }
    emit bar->loadingStop();
    return true;
}

void Orvel_Tane::phonePortBusy(quint16 port)
{
    qWarning() << "OTN : phone transfer port" << port << "busy, the phones' sets cannot be received";
    mMessenger->addMessageWarning(
        tr("Le port %1, sur lequel les téléphones envoient leurs photos, est déjà utilisé par un autre programme : "
           "les photos de l'application mobile ne peuvent pas être reçues. Fermez ce programme, puis relancez le "
           "logiciel.")
            .arg(port),
        messenger::MajMessages);
}
