// The memory transfer over Wi-Fi: list, chooser, download and erase loops.
#include "devices/usb_prompter.h"
#include "devices/wifi_device.h"
#include "devices/wifi_memory.h"

#include "core/ownevents.h"
#include "core/threadpool.h"
#include "store/contactrecord.h"
#include "store/sql_tools.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

// A null prompter is replaced by DevicePrompter::silent(), so showBox, processListFiche and
// eraseLoop can use mPrompter without testing it.
void wifi_device::setPrompter(DevicePrompter* prompter)
{
    mPrompter = prompter ? prompter : DevicePrompter::silent();
}

void wifi_device::showBox(const QString& title, const QString& text)
{
    DevicePrompter::Box box;
    box.title = title;
    box.text = text;
    mPrompter->ask(box);
}

// Runs one whole transfer: asks the camera for its memory list, then hands the answer to
// processListFiche. The arguments are kept in members because downloadLoop reads them again for
// each import. exchangeStatus is 1 while an exchange runs, 0 after success and 255 after a
// failure.
void wifi_device::getListFiche(QString stringDevice, uint idFiche, uint idUser, uint idCloudSociete, QString nomSociete,
    uint idCloudUser, bool deleteMode)
{
    mStringDevice = stringDevice;
    mIdFiche = idFiche;
    mIdUser = idUser;
    mIdCloudSociete = idCloudSociete;
    mNomSociete = nomSociete;
    mIdCloudUser = idCloudUser;
    mDeleteMode = deleteMode;
    // Forget the laboratory read for an earlier transfer. The invalid clock tells
    // takeCollaborateur that no read has been started yet for this one.
    mCollaborateurKnown = false;
    mCollaborateurUnread = false;
    mCollaborateurClock.invalidate();
    exchangeStatus = 0;

    // The field for the commands and the address to connect to both come from the same setting. If
    // either is unusable the transfer ends here, before anything is sent and with exchangeStatus
    // still 0.
    mDeviceField = WifiLink::deviceField(stringDevice);
    const QHostAddress camera(WifiLink::deviceAddress(stringDevice));
    if (mDeviceField.isEmpty() || camera.isNull()) {
        showBox(tr("Problème détecté"),
            tr("Veuillez renseigner un nom d'appareil dans les paramètres pour une utilisation Wifi."));
        return;
    }
    setCameraAddress(camera);

    exchangeStatus = 1;
    sendKVCommand(WifiLink::listCommand(mDeviceField));
    if (!getKVData(&mAnswer, WifiLink::MemoryListBytes)) {
        exchangeStatus = 255;
    } else {
        exchangeStatus = 0;
        processListFiche(idFiche, deleteMode);
    }

    // This is also reached after processListFiche. Since deleteFiche leaves 255 when the camera
    // does not confirm, the box appears too when the last exchange of the transfer was an
    // unconfirmed erase.
    if (exchangeStatus == 255)
        showBox(tr("Erreur"), tr("Problème réseau"));
}

void wifi_device::processListFiche(uint idFiche, bool deleteMode)
{
    // Parsed before anything else is asked of the camera, because getFiche and deleteFiche reuse
    // mAnswer for their own answers.
    const WifiMemory::List list = WifiMemory::parseList(mAnswer);
    if (list.screenState != 0) {
        showBox(tr("Attention"),
            tr("Pour télécharger une/des fiche(s), veuillez retourner à l'écran d'accueil du Kelvorante™."));
        return;
    }
    CameraMemory::ChooserRequest request;
    request.mode = CameraMemory::modeFor(idFiche, deleteMode);
    request.entries = CameraMemory::offeredEntries(list.entries, request.mode, QDateTime::currentDateTimeUtc());
    // value() yields an empty name where the camera's list holds fewer than four, so a short list
    // does not read out of range.
    for (int u = 0; u < 4; ++u)
        request.userNames[u] = list.userNames.value(u);
    if (request.entries.isEmpty()) {
        showBox(tr("Information"), WifiMemory::nothingToOfferText(request.mode));
        return;
    }
    const CameraMemory::ChooserAnswer answer = mPrompter->chooseMemory(request);
    // Slot order, each slot once, only chosen that exist.
    QVector<int> ticked;
    // An answer of 3, 1, 3, 0 becomes 1, 3: the 0 is out of range and the second 3 is already
    // there. The lower bound matters to downloadLoop, which reads entry slot - 1.
    for (int slot : answer.tickedSlots)
        if (slot >= 1 && slot <= CameraMemory::SlotCount && !ticked.contains(slot))
            ticked.append(slot);
    std::sort(ticked.begin(), ticked.end());

    // The meaning of a result depends on the mode: 1 or 2 downloads new cases, 3 erases, and 1
    // reopens an existing case. Any other pair, such as a cancelled chooser, ends without touching
    // the camera.
    if (request.mode == CameraMemory::Mode::NewCases && (answer.result == 1 || answer.result == 2))
        downloadLoop(list, ticked);
    else if (request.mode == CameraMemory::Mode::Erase && answer.result == 3)
        eraseLoop(ticked);
    else if (request.mode == CameraMemory::Mode::ExistingCase && answer.result == 1)
        // A prosthesis capture is not read from the camera: the case's editor
        // is reopened.
        emit reloadFicheApresAjoutProthese(idFiche);
}

// Starts the read on the network pool and returns at once. The task captures the tools pointer and
// the two ids by value instead of this, so it touches no member of the device while the transfer
// goes on. The clock starts with it, so the deadline counts from here and not from the first wait.
void wifi_device::startCollaborateurRead(uint idCloudSociete, uint idCloudUser)
{
    SQL_tools* tools = mSqlTools;
    mCollaborateurClock.start();
    mCollaborateurRead = kvPoolRun("the collaborator's read", kvNetworkPool(), [tools, idCloudSociete, idCloudUser] {
        CollaborateurRead read;
        read.last = tools->getLastCollaborateur(idCloudSociete, idCloudUser, &read.ran);
        return read;
    });
}

// Fills mIdCloudSociete2 and mNomSociete2 from the background read, waiting only for what is left
// of its deadline. If downloadLoop has not started the read, it is started here.
void wifi_device::takeCollaborateur(uint idCloudSociete, uint idCloudUser)
{
    if (!mCollaborateurClock.isValid())
        startCollaborateurRead(idCloudSociete, idCloudUser);
    // Time spent downloading counts against the deadline: if 1200 ms have passed since the start,
    // the wait is the deadline less 1200 ms. Once the deadline is over the result is clamped to 0,
    // not negative.
    const int left = int(qMax<qint64>(0, CollaborateurDeadlineMs - mCollaborateurClock.elapsed()));
    bool abandoned = false;
    kvWaitAnswering<CollaborateurRead>(nullptr, mCollaborateurRead, left, 100, nullptr, &abandoned);
    CollaborateurRead read;
    if (mCollaborateurRead.isFinished()) {
        read = mCollaborateurRead.result();
    } else if (!abandoned) {
        qWarning() << "Wifi import: the last laboratory was not read within" << CollaborateurDeadlineMs << "ms";
        SQL_tools::noteCloudTimeout();
    }
    // Without a laboratory the cases are stored with id 0 and an empty name. mCollaborateurUnread
    // separates a read that did not run from one that ran and found nothing; only the first is
    // reported to the user.
    mIdCloudSociete2 = read.last.isEmpty() ? 0 : read.last.idSocieteCloud;
    mNomSociete2 = read.last.isEmpty() ? QString() : read.last.nom;
    mCollaborateurUnread = !read.ran;
    // Set after a failed read as well, so the remaining captures of this transfer do not each wait
    // again.
    mCollaborateurKnown = true;
}

// Handles the chosen slots one at a time: fetch, check, import, then erase. A slot that fails is
// counted and the loop goes on with the next, so one bad capture does not hold back the others.
void wifi_device::downloadLoop(const WifiMemory::List& list, const QVector<int>& chosen)
{
    emit setUiInactive();
    // Read meanwhile: the camera's answers do not wait for the cloud.
    if (!chosen.isEmpty() && mSqlTools)
        startCollaborateurRead(mIdCloudSociete, mIdCloudUser);
    int writtenCount = 0;
    const int n = chosen.size();
    int failures = 0;
    for (int k = 0; k < n; ++k) {
        const int slot = chosen.at(k);
        emit loadingStart();
        emit loadingText(
            tr("Téléchargement de la fiche ") + QString::number(k + 1) + QStringLiteral(" / ") + QString::number(n));
        // Slots count from 1 and entries from 0: slot 3 is entries.at(2).
        const CameraMemory::Entry& entry = list.entries.at(slot - 1);
        bool written = false;
        if (getFiche(slot, entry.lambdaType == 1)) {
            // The block must agree with the list entry before it is imported, because success
            // leads to the erasing of this slot. An answer belonging to another capture counts as
            // a failure and nothing is erased.
            if (WifiMemory::blockMatchesEntry(mAnswer, entry))
                written = importFiche(mIdFiche, mIdUser, mIdCloudSociete, mNomSociete, mIdCloudUser, mAnswer);
            else
                qDebug() << "Wifi transfer: the answer is not the capture of slot" << slot
                         << "; it stays on the camera";
        }
        // The capture leaves the camera only once its case is written.
        if (written) {
            deleteFiche(slot);
            ++writtenCount;
        } else {
            // Counts slots that gave no stored case, whether the fetch, the match or the import
            // failed. The outcome of the erase has no part in it.
            ++failures;
        }
        emit loadingStop();
    }
    emit build_fiche_list(QString());
    emit setUiActive();
    if (writtenCount > 0 && mCollaborateurUnread)
        showBox(tr("Information"),
            tr("Le laboratoire de votre dernière fiche n'a pas pu être lu sur le cloud : les fiches importées n'ont pas "
               "de laboratoire destinataire. Vous pourrez le choisir dans chaque fiche."));
    if (failures > 0)
        emit MessTransferError(tr("Erreur de transfert Wi-Fi : %1 fiche(s) n'a(ont) pas pu être(s) transférée(s). "
                                  "Veuillez relancer la procédure de transfert pour ces fiches.")
                                   .arg(failures));
}

// Nothing is sent to the camera until the user has confirmed. After that, each path reaches the
// calls that make the interface active again and close the progress display.
void wifi_device::eraseLoop(const QVector<int>& chosen)
{
    DevicePrompter::Box confirm;
    confirm.title = tr("Attention :");
    confirm.text = tr("Veuillez confirmer la demande de suppression de fiche(s) sur l'appareil.");
    confirm.buttons = DevicePrompter::Buttons::OkCancel;
    if (mPrompter->ask(confirm) != DevicePrompter::Answer::Ok)
        return;
    mPrompter->progressOpen(tr("Suppression de fiche dans la memoire du KELVORANTE™"));
    emit setUiInactive();
    const int n = chosen.size();
    emit loadingStart();
    int erased = 0;
    for (int slot : chosen) {
        // The percentage uses whole-number division: with three slots, 100 / 3 is 33, so the steps
        // are 0, 33 and 66. An empty choice never divides by zero, as the loop body does not run.
        mPrompter->progressSet(
            tr("Suppression fiche ") + QString::number(erased) + QStringLiteral(" / ") + QString::number(n),
            (100 / n) * erased);
        KvEvents::runPending();
        deleteFiche(slot);
        // Only a confirmed erase advances the count; an unconfirmed one does not stop the loop.
        if (exchangeStatus == 0)
            ++erased;
    }
    emit loadingStop();
    emit setUiActive();
    mPrompter->progressClose();
}

// On success the capture is in mAnswer and must be used before the next exchange, which overwrites
// it.
bool wifi_device::getFiche(int slot, bool intensity)
{
    exchangeStatus = 1;
    sendKVCommand(WifiLink::getFicheCommand(mDeviceField, slot, intensity));
    return getKVData(&mAnswer, WifiLink::CaseBlockBytes);
}

// Success is judged by the content of the answer, through eraseConfirmed, and left in
// exchangeStatus for the caller. It replaces mAnswer, so a capture must be imported before its
// slot is erased.
void wifi_device::deleteFiche(int slot)
{
    exchangeStatus = 1;
    sendKVCommand(WifiLink::deleteCommand(mDeviceField, slot));
    getKVData(&mAnswer, WifiLink::EraseAnswerBytes);
    exchangeStatus = WifiLink::eraseConfirmed(mAnswer) ? 0 : 255;
}

// Returns true only when the case has been stored, which is downloadLoop's condition for erasing
// the capture. Each false therefore leaves it on the camera for another try.
bool wifi_device::importFiche(
    uint idFiche, uint idUser, uint idCloudSociete, QString nomSociete, uint idCloudUser, const QByteArray& block)
{
    const WifiMemory::Capture capture = WifiMemory::readCaptureBlock(block);
    if (!capture.lambdasOk) {
        qDebug() << "Wifi import: the spectral data of the capture is incomplete; it stays on the camera";
        return false;
    }
    if (!mSqlTools)
        return false;
    // Only the first import of a transfer can wait here; later ones reuse the laboratory already
    // taken.
    if (!mCollaborateurKnown)
        takeCollaborateur(idCloudSociete, idCloudUser);
    // addFiche receives these values by position, so their order and count are part of its
    // contract. The same holds for the strings and the two pictures below.
    const QVector<int> ints = { int(idFiche), 0, 0, int(idUser), int(idCloudSociete), int(capture.tooth), 0,
        int(mIdCloudSociete2), int(idCloudUser), capture.intensity ? 1 : 0 };
    const QStringList strings = { nomSociete, capture.patient, mNomSociete2, QString(), QString(), QString() };
    // qCompress puts the uncompressed length before the zlib data, so the pictures have to be read
    // back with qUncompress. Level 9 trades time for the smallest size.
    const QVector<QByteArray> pictures = { qCompress(capture.photoDent, 9), qCompress(capture.carteDent, 9) };
    const uint id = mSqlTools->addFiche(ints, strings, pictures, capture.date, capture.calibration);
    qDebug() << "Wifi import: case" << id;
    // An id of 0 means that no case was written.
    return id != 0;
}
