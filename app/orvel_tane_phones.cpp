// What the phone link has to tell the person: a full photo library refuses
// every new set until sets are deleted, which the person would otherwise
// learn only from the log.

#include "app/orvel_tane.h"

#include "widgets/messenger.h"

#include <QDebug>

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
