// The memory transfer over USB: the camera's memory list, its clock, the
// chooser, the cloud device log, then the downloads or the erasing.
#include "devices/usb_device.h"

#include "core/threadpool.h"
#include "devices/usb_capture.h"
#include "devices/usb_memory.h"
#include "store/sql_tools.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

namespace
{

// The memory list read field by field; false as soon as one read fails.
bool readMemoryList(usb_device& usb, CameraMemory::List* list)
{
    // The reply is a plain run of bytes without markers, so the reads must keep this exact order;
    // one field left out would shift everything after it. After a false return the list may be
    // partly filled and must not be used.
    for (uchar& b : list->clock)
        if (!usb.readByte(&b))
            return false;
    char text[25];
    for (QString& name : list->userNames) {
        if (!usb.readText(text))
            return false;
        name = UsbCapture::fieldText(text, 25);
    }
    list->entries.clear();
    for (int slot = 1; slot <= CameraMemory::SlotCount; ++slot) {
        char entry[CameraMemory::EntryBytes] = {};
        uchar byte = 0;
        // kind, patient, user text, one byte, 25 bytes, one byte, the date, 25 bytes
        if (!usb.readByte(&byte))
            return false;
        entry[0] = char(byte);
        if (!usb.readText(entry + 1) || !usb.readText(entry + 26) || !usb.readByte(&byte))
            return false;
        entry[51] = char(byte);
        // parseEntry does not use this text, the byte at 77 or the text at 83, but they must still
        // be read so that the next slot starts at its own first byte.
        if (!usb.readText(entry + 52) || !usb.readByte(&byte))
            return false;
        entry[77] = char(byte);
        for (int i = 0; i < 5; ++i) {
            if (!usb.readByte(&byte))
                return false;
            entry[78 + i] = char(byte);
        }
        if (!usb.readText(entry + 83))
            return false;
        list->entries.append(CameraMemory::parseEntry(entry, slot));
    }
    return true;
}

} // namespace

// Runs the whole transfer in order, each step relying on the one before: home screen check, memory
// list, clock, chooser, device log, then the download or erase loop. A failed read stops it before
// the chooser, so the user never picks from an incomplete list.
void usb_device::getListFiche(
    uint idFiche, uint idUser, uint idCloudSociete, QString nomSociete, uint idCloudUser, bool deleteMode)
{
    using namespace CameraMemory;
    uchar screen = 0;
    if (!writeByte(usb_command::GetScreenState) || !readByte(&screen))
        return;
    if (screen != 0) {
        info(tr("Attention"),
            tr("Pour télécharger une/des fiche(s), veuillez retourner à l'écran d'accueil du Kelvorante™."));
        return;
    }

    List list;
    if (!writeByte(usb_command::GetMemoryList) || !readMemoryList(*this, &list)) {
        qDebug() << "USB : memory list not read";
        return;
    }

    // One instant serves the clock check, the bytes sent and the place of undated entries, so
    // these agree even if the minute turns meanwhile.
    const QDateTime nowUtc = QDateTime::currentDateTimeUtc();
    if (clockDiffers(list.clock, nowUtc)) {
        writeByte(usb_command::SetClock);
        const QByteArray clock = clockBytes(nowUtc);
        for (char b : clock)
            writeByte(uchar(b));
    }

    const Mode mode = modeFor(idFiche, deleteMode);
    ChooserRequest request;
    for (int u = 0; u < 4; ++u)
        request.userNames[u] = list.userNames[u];
    request.mode = mode;
    request.entries = offeredEntries(list.entries, mode, nowUtc);
    if (request.entries.isEmpty()) {
        writeByte(usb_command::EndSession);
        const QString text = mode == Mode::Erase ? tr("Aucune fiche à supprimer sur l'appareil. La mémoire est vide.")
            : mode == Mode::NewCases             ? tr("Aucune prise de teinte n'est disponible sur l'appareil.")
                                     : tr("Aucune acquisition de prothèse n'est disponible sur l'appareil.");
        info(tr("Informations"), text);
        return;
    }

    const ChooserAnswer answer = prompter->chooseMemory(request);

    // getDeviceName and getVersion each open and close the device themselves, so it is released
    // first and must be opened again below before any download or erase.
    closeDevice();
    const QString serial = getDeviceName();
    const QString version = getVersion();
    SQL_tools* sql = tools;
    // Finished logs are dropped so the list does not grow with every transfer; running ones stay
    // because the destructor has to wait for them.
    deviceLogs.erase(
        std::remove_if(deviceLogs.begin(), deviceLogs.end(), [](const QFuture<void>& log) { return log.isFinished(); }),
        deviceLogs.end());
    // The task runs on the pool, so it captures the store pointer and its own copies of the two
    // strings instead of this object.
    deviceLogs.append(kvPoolRun(
        "a camera's log", [sql, serial, version] { sql->addDeviceLog(serial, version); }));

    if (!openDevice()) {
        info(tr("Erreur"), tr("Communication USB interrompue."));
        return;
    }
    // The answer must fit the mode it was asked in. A closed chooser (0), or a result that does
    // not match the mode, reaches the EndSession at the bottom with no slot touched.
    if ((answer.result == 1 || answer.result == 2) && mode == Mode::NewCases) {
        QVector<int> chosen = answer.tickedSlots;
        // Ticked slots arrive in display order, newest first; sorting makes the work run by slot
        // number, so 7, 30, 2 becomes 2, 7, 30.
        std::sort(chosen.begin(), chosen.end());
        downloadLoop(chosen, idUser, idCloudSociete, nomSociete, idCloudUser);
        return;
    }
    if (answer.result == 3 && mode == Mode::Erase) {
        QVector<int> chosen = answer.tickedSlots;
        std::sort(chosen.begin(), chosen.end());
        eraseLoop(chosen);
        return;
    }
    // A prosthesis capture for an existing case is not downloaded over USB.
    writeByte(usb_command::EndSession);
}

void usb_device::downloadLoop(
    const QVector<int>& chosen, uint idUser, uint idCloudSociete, const QString& nomSociete, uint idCloudUser)
{
    emit setUiInactive();
    const int n = chosen.size();
    if (n == 0) {
        emit setUiActive();
        writeByte(usb_command::EndSession);
        return;
    }
    // Zeroed at the start because the early return on a communication failure skips the report and
    // can leave a count from that run.
    unconfirmedErases = 0;
    emit loadingStart();
    int k = 0;
    for (int slot : chosen) {
        ++k;
        emit loadingText(
            tr("Téléchargement de la fiche ") + QString::number(k) + QStringLiteral(" / ") + QString::number(n));
        emit loadingSet(0);
        // Only a communication failure ends the run early; after ImportCorrupt the loop goes on to
        // the next slot. The case list is rebuilt on this path too, since earlier slots may
        // already be stored.
        if (importFiche(0, idUser, idCloudSociete, nomSociete, idCloudUser, uchar(slot)) == ImportCommFailure) {
            emit build_fiche_list(QString());
            emit loadingStop();
            emit setUiActive();
            return;
        }
    }
    emit build_fiche_list(QString());
    emit loadingStop();
    emit setUiActive();
    writeByte(usb_command::EndSession);
    reportUnconfirmedErases();
}

void usb_device::eraseLoop(const QVector<int>& chosen)
{
    DevicePrompter::Box confirm;
    confirm.title = tr("Attention :");
    confirm.text = tr("Veuillez confirmer la demande de suppression de fiche sur l'appareil.");
    confirm.buttons = DevicePrompter::Buttons::OkCancel;
    // A box that is closed answers None, so anything other than OK ends the session before a
    // single slot is erased.
    if (prompter->ask(confirm) != DevicePrompter::Answer::Ok) {
        writeByte(usb_command::EndSession);
        return;
    }
    prompter->progressOpen(tr("Suppression de fiche dans la memoire du KELVORANTE™"));
    emit setUiInactive();
    const int n = chosen.size();
    emit loadingStart();
    unconfirmedErases = 0;
    int k = 0;
    for (int slot : chosen) {
        // k counts the slots already handled, so three slots show 0 / 3, 1 / 3 and 2 / 3 with
        // values 0, 33 and 66. The division is reached only inside the loop, where n is at least
        // 1.
        prompter->progressSet(
            tr("Suppression fiche ") + QString::number(k) + QStringLiteral(" / ") + QString::number(n), (100 / n) * k);
        eraseFiche(uchar(slot));
        ++k;
    }
    emit loadingStop();
    emit setUiActive();
    prompter->progressClose();
    writeByte(usb_command::EndSession);
    reportUnconfirmedErases();
}

void usb_device::reportUnconfirmedErases()
{
    if (unconfirmedErases == 0)
        return;
    info(tr("Attention"),
        tr("L'appareil n'a pas confirmé la suppression de %1 fiche(s). Elles sont peut-être encore dans sa mémoire.")
            .arg(unconfirmedErases));
    // Cleared once shown, so the same slots are not reported again.
    unconfirmedErases = 0;
}
