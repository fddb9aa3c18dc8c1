/*
 * Talks to the camera over USB through the D2XX backend and imports its stored cases. openDevice
 * sets the handle that the reads and writes share, and the member status records the last queue
 * query, which tells a lost device from one that is merely silent. Requests are a command byte,
 * often followed by a slot, and the answer is read either after a fixed wait or with a timeout.
 * importFiche chains such requests, builds the stored forms, saves them and then erases the
 * camera's copy.
 */
#include "devices/usb_device.h"

#include "analysis/shade_guide.h"
#include "core/threadpool.h"
#include "devices/usb_capture.h"
#include "devices/usb_clock.h"
#include "devices/usb_shadeguide.h"
#include "store/sql_tools.h"

#include <QDebug>

#include <cstring>

const char* const usb_device::AcceptedDescriptions[3] = { "FT240X USB FIFO", "TEINTE DENTAIRE 01", "KELVORANTE" };

usb_device::usb_device(SQL_tools* tools, QObject* parent)
    : QObject(parent)
    , tools(tools)
    , prompter(DevicePrompter::silent())
{
}

// Waits for the work held in deviceLogs before the object goes away, then closes a handle still
// open.
usb_device::~usb_device()
{
    for (QFuture<void>& log : deviceLogs)
        log.waitForFinished();
    if (handle)
        closeDevice();
}

// Null selects the silent prompter, so the pointer is never null and info() needs no check.
void usb_device::setPrompter(DevicePrompter* p)
{
    prompter = p ? p : DevicePrompter::silent();
}

// The first node with an accepted description decides: if it does not open, later nodes are not
// tried. A failed listing leaves nodes empty and ends the same way as no device. On failure the
// handle keeps its former value, so callers must test the result.
bool usb_device::openDevice()
{
    D2xxBackend* api = D2xxBackend::current();
    quint32 count = 0;
    status = api->createDeviceInfoList(&count);
    QVector<D2xxNode> nodes;
    if (status == D2xxOk && count > 0)
        status = api->getDeviceInfoList(&nodes);
    for (int i = 0; i < nodes.size(); ++i) {
        bool accepted = false;
        for (const char* description : AcceptedDescriptions)
            accepted = accepted || nodes[i].description == QByteArray(description);
        if (!accepted)
            continue;
        D2xxHandle opened = 0;
        status = api->open(i, &opened);
        if (status != D2xxOk || !opened) {
            qDebug() << "FAILED to open Orvel-Tn index :" << i;
            return false;
        }
        qDebug() << "Orvel-Tn index :" << i;
        deviceIndex = quint8(i);
        handle = opened;
        // Drops bytes left from an earlier exchange, which would otherwise be read as the answer
        // to the next command.
        api->purge(handle, D2xxPurgeRx);
        // No read waits without a bound, whatever the library's defaults.
        api->setTimeouts(handle, FieldTimeoutMs, FieldTimeoutMs);
        qDebug() << "Openned OK";
        return true;
    }
    qDebug() << "No Orvel-Tn device foud!";
    return false;
}

int usb_device::closeDevice()
{
    const D2xxStatus st = D2xxBackend::current()->close(handle);
    // Cleared whatever the close returned, so the destructor does not close it again.
    handle = 0;
    return int(st);
}

// The queue query serves as a test that the device is still there. A partial write counts as a
// failure, since the camera would get an incomplete request.
bool usb_device::writeData(const void* data, int length)
{
    D2xxBackend* api = D2xxBackend::current();
    quint32 waiting = 0;
    status = api->getQueueStatus(handle, &waiting);
    if (status != D2xxOk) {
        qDebug() << "device handle :" << handle << " is not connected";
        return false;
    }
    quint32 written = 0;
    const D2xxStatus st = api->write(handle, data, quint32(length), &written);
    return st == D2xxOk && written == quint32(length);
}

bool usb_device::writeByte(uchar byte)
{
    return writeData(&byte, 1);
}

// Does not wait: it asks for no more than is already queued, so 40 bytes waiting and room for 25
// gives 25. A result of 0 can mean silence or a failure; status shows whether the queue query
// failed.
int usb_device::readData(uchar* buffer, int capacity)
{
    D2xxBackend* api = D2xxBackend::current();
    quint32 waiting = 0;
    status = api->getQueueStatus(handle, &waiting);
    if (status != D2xxOk) {
        qDebug() << "device handle :" << handle << " is not connected";
        return 0;
    }
    if (waiting == 0 || capacity <= 0)
        return 0;
    quint32 got = 0;
    if (api->read(handle, buffer, std::min(waiting, quint32(capacity)), &got) != D2xxOk)
        return 0;
    return int(got);
}

// Blocks until length bytes have come or the timeout ends; fewer bytes is a failure. The timeouts
// stay set on the handle for later reads.
bool usb_device::readExactly(char* out, int length, int timeoutMs)
{
    D2xxBackend* api = D2xxBackend::current();
    api->setTimeouts(handle, quint32(timeoutMs), quint32(timeoutMs));
    quint32 got = 0;
    const D2xxStatus st = api->read(handle, out, quint32(length), &got);
    quint32 waiting = 0;
    status = api->getQueueStatus(handle, &waiting);
    if (st != D2xxOk || got != quint32(length)) {
        qDebug() << "USB : read of" << length << "bytes failed, status" << st << "-" << got << "bytes came";
        return false;
    }
    return true;
}

bool usb_device::readByte(uchar* out)
{
    *out = 0;
    return readExactly(reinterpret_cast<char*>(out), 1, FieldTimeoutMs);
}

bool usb_device::readText(char out[25])
{
    std::memset(out, 0, 25);
    return readExactly(out, 25, FieldTimeoutMs);
}

// Returns n bytes whatever happens, with zeros where nothing came. The device must be open.
QByteArray usb_device::askAfterWait(uchar command, int n)
{
    QByteArray reply(n, '\0');
    // Nothing can come from a device that is gone.
    if (!writeByte(command))
        return reply;
    DeviceClock::current()->sleepMs(ReplyWaitMs);
    int have = 0;
    // Each pass takes what is queued, so an answer of 13 bytes may come as 8 and then 5. There is
    // no pause between passes; bytes arriving after the last one are not gathered.
    for (int i = 0; i < n && have < n; ++i)
        have += readData(reinterpret_cast<uchar*>(reply.data()) + have, n - have);
    return reply;
}

QString usb_device::getVersion()
{
    if (!openDevice())
        return QString();
    const QByteArray reply = askAfterWait(usb_command::GetVersion, 50);
    closeDevice();
    // The length is explicit, so zero bytes do not end the text, and versionLength must not exceed
    // the 50 bytes requested.
    return QString::fromLatin1(reply.constData(), versionLength);
}

QString usb_device::getDeviceName()
{
    // A failed open answers an empty name: a handle kept from earlier is never used.
    if (!openDevice())
        return QString();
    const QByteArray reply = askAfterWait(usb_command::GetDeviceName, 13);
    closeDevice();
    return QString::fromLatin1(reply.constData(), 13);
}

// Unlike getVersion and getDeviceName, this neither opens nor closes the device; the caller must
// have opened it.
QByteArray usb_device::getLabel()
{
    return askAfterWait(usb_command::GetLabel, 25);
}

// False covers two cases: a failed exchange, which shows no message, and a camera on another
// screen, which does. Callers therefore need not warn the user about the screen.
bool usb_device::isHomeScreen()
{
    uchar screen = 0;
    if (!writeByte(usb_command::GetScreenState) || !readByte(&screen))
        return false;
    if (screen == 0)
        return true;
    info(tr("Attention"), tr("Opération impossible. Veuillez retourner à l'écran d'accueil du Kelvorante™."));
    return false;
}

bool usb_device::isNewKV()
{
    // The same command that importFiche sends for a slot, here with slot 0. A failed exchange
    // counts as the older format.
    const uchar command[2] = { usb_command::GetFormat, 0 };
    if (!writeData(command, 2))
        return false;
    DeviceClock::current()->sleepMs(ReplyWaitMs);
    uchar format = 0;
    return readByte(&format) && format == 1;
}

// True means that the driver took the whole block; no reply is read here.
bool usb_device::sendShadeGuide(const shade_guide& guide, bool newFormat)
{
    const QByteArray block = UsbShadeGuide::pack(guide, newFormat);
    return writeData(block.constData(), block.size());
}

void usb_device::info(const QString& title, const QString& text)
{
    DevicePrompter::Box box;
    box.title = title;
    box.text = text;
    prompter->ask(box);
}

void usb_device::communicationFailure()
{
    info(tr("Attention"), tr("Problème de communication USB.") + QString(16, QLatin1Char(' ')));
}

// The buffer must hold length bytes. It is zeroed first, so after a failure it contains zeros and
// perhaps the start of an answer.
bool usb_device::readField(uchar command, uchar slot, char* out, int length, int timeoutMs)
{
    std::memset(out, 0, size_t(length));
    const uchar request[2] = { command, slot };
    if (!writeData(request, 2))
        return false;
    return readExactly(out, length, timeoutMs);
}

// Failed means that the request could not be sent or the device was lost. NotConfirmed means that
// no non-zero byte came before the deadline; it is counted, and importFiche does not treat it as
// an error.
usb_device::EraseResult usb_device::eraseFiche(uchar slot)
{
    const uchar request[2] = { usb_command::EraseFiche, slot };
    if (!writeData(request, 2))
        return EraseResult::Failed;
    DeviceClock* clock = DeviceClock::current();
    const qint64 deadline = clock->nowMs() + EraseDeadlineMs;
    for (;;) {
        uchar ack = 0;
        const int n = readData(&ack, 1);
        // Tested right after readData, which refreshes status; a result of 0 bytes alone would
        // look like a camera that is still busy.
        if (status != D2xxOk)
            return EraseResult::Failed;
        if (n == 1 && ack != 0)
            return EraseResult::Confirmed;
        // The deadline is tested after a read, so at least one read takes place. The pause goes
        // through the same clock, so virtual time reaches the deadline too.
        if (clock->nowMs() >= deadline) {
            qDebug() << "USB : erase of slot" << slot << "not confirmed";
            ++unconfirmedErases;
            return EraseResult::NotConfirmed;
        }
        clock->sleepMs(ErasePollPauseMs);
    }
}

// Needs an open device. Nothing is stored until the fields and pictures have been read and the
// spectral check has passed, so a failure before then leaves the camera's copy in place.
uchar usb_device::importFiche(
    uint idFiche, uint idUser, uint idCloudSociete, QString nomSociete, uint idCloudUser, uchar slot)
{
    using namespace UsbCapture;
    char date[DateFieldBytes];
    char patient[TextFieldBytes];
    char user[TextFieldBytes];
    char flag[1];
    char tooth[TextFieldBytes];
    char format[1];
    QByteArray matrix(MatrixBytes, '\0');
    QByteArray calibration(CalibrationBytes, '\0');
    QVector<QByteArray> pictures(PictureCount);

    // The && chain stops at the first field that fails, so no further request goes to a camera
    // that has stopped answering.
    const bool fieldsRead = readField(usb_command::GetFicheDate, slot, date, DateFieldBytes, FieldTimeoutMs)
        && readField(usb_command::GetPatientName, slot, patient, TextFieldBytes, FieldTimeoutMs)
        && readField(usb_command::GetUserField, slot, user, TextFieldBytes, FieldTimeoutMs)
        && readField(usb_command::GetFicheFlag, slot, flag, 1, FieldTimeoutMs)
        && readField(usb_command::GetToothNumber, slot, tooth, TextFieldBytes, FieldTimeoutMs)
        && readField(usb_command::GetFormat, slot, format, 1, FieldTimeoutMs);
    if (!fieldsRead) {
        communicationFailure();
        return ImportCommFailure;
    }
    const bool newer = format[0] == 1;
    // The older format has its own matrix command and no calibration request, so calibration keeps
    // its zeros.
    bool ok = newer ? readField(usb_command::GetMatrix, slot, matrix.data(), MatrixBytes, FieldTimeoutMs)
            && readField(usb_command::GetCalibration, slot, calibration.data(), CalibrationBytes, FieldTimeoutMs)
                    : readField(usb_command::GetMatrixOld, slot, matrix.data(), MatrixBytes, FieldTimeoutMs);
    if (ok)
        emit loadingInc(15);
    // Position i must mean the same picture in both tables, in the order build() expects: the
    // Bayer picture, then the six planes. A swap would mix up the planes without any read failing.
    static const uchar newerPictures[PictureCount] = { 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C };
    static const uchar olderPictures[PictureCount] = { 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x3E };
    for (int i = 0; ok && i < PictureCount; ++i) {
        pictures[i] = QByteArray(PackedPictureBytes, '\0');
        ok = readField(newer ? newerPictures[i] : olderPictures[i], slot, pictures[i].data(), PackedPictureBytes,
            PictureTimeoutMs);
        if (ok)
            emit loadingInc(14);
    }
    if (!ok) {
        communicationFailure();
        return ImportCommFailure;
    }

    // With the earlier steps, one full import reports 15 + 7 x 14 + 86 = 199.
    emit loadingInc(86);
    Built built = build(pictures);
    // Frees the 7 x 220,000 = 1,540,000 packed bytes, which are no longer needed once the capture
    // is built.
    pictures.clear();
    const QByteArray calibrationColumn
        = composeCalibration(matrix, calibration, newer ? CalibrationForm::Newer : CalibrationForm::OlderUsb);
    // The values carry no names, so their order is what identifies them to addFiche; the zeros
    // hold places and must stay.
    const QVector<int> ints = { int(idFiche), 0, 0, int(idUser), int(idCloudSociete),
        int(toothNumber(QByteArray(tooth, TextFieldBytes))), 0, 0, int(idCloudUser), newer ? 1 : 0 };
    const QStringList strings
        = { nomSociete, fieldText(patient, TextFieldBytes), QString(), QString(), QString(), QString() };

    if (!built.lambdasOk) {
        DevicePrompter::Box question;
        question.style = DevicePrompter::Box::Question;
        question.text = tr("Les données de teintes de la fiche sont erronées. Souhaitez-vous la supprimer ? (Si "
                           "après deux tentatives d'importations ce message  s'affiche, veuillez accepter la "
                           "suppression)");
        question.buttons = DevicePrompter::Buttons::YesNo;
        const bool erase = prompter->ask(question) == DevicePrompter::Answer::Yes;
        // Reported from the network pool: the import never waits on the cloud.
        SQL_tools* sql = tools;
        // Captures the tools pointer and plain values rather than this, so the task can outlive
        // this object, but the SQL_tools object must still exist when it runs.
        kvPoolRun("a camera import's report", kvNetworkPool(), [sql, idCloudSociete, erase] {
            const QVariantList logins = sql->getCloudSociete(idCloudSociete).value(QStringLiteral("login"));
            const QString login = logins.isEmpty() ? QString() : logins.first().toString();
            sql->addCloudLog(0, QStringLiteral("dataCorruption"),
                QStringLiteral("Lambda data truncated on USB import."),
                (QStringLiteral("loginSociete:%1\n").arg(login) + QStringLiteral("deleted:%1").arg(erase ? 1 : 0))
                    .toUtf8());
        });
        // The erase request is sent only after a Yes. A refusal, a confirmed erase and an
        // unconfirmed one all return ImportCorrupt, with nothing stored.
        if (erase && eraseFiche(slot) == EraseResult::Failed) {
            communicationFailure();
            return ImportCommFailure;
        }
        return ImportCorrupt;
    }

    // Bytes that form no date give an invalid QDateTime, which does not stop the import.
    const QDateTime created = captureDateUtc(reinterpret_cast<const uchar*>(date));
    const QVector<QByteArray> stored = { qCompress(built.photoDent, 9), qCompress(built.carteDent, 9) };
    // Releases the 320,000 + 1,920,000 = 2,240,000 uncompressed bytes before the database call.
    built = Built();
    const uint id = tools->addFiche(ints, strings, stored, created, calibrationColumn);
    // The order protects the capture: the camera's copy is erased only after addFiche has returned
    // a non-zero id.
    if (id != 0 && eraseFiche(slot) == EraseResult::Failed) {
        communicationFailure();
        return ImportCommFailure;
    }
    return ImportDone;
}
