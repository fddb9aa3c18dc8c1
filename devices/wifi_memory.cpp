/*
 * Decodes the camera's memory list and capture blocks by fixed byte offsets. parseList gives the
 * entries, blockMatchesEntry ties a fetched block to one of them, and readCaptureBlock takes the
 * block apart. Both readers first cut or zero-fill the bytes to full size, so a short answer
 * raises no error in them.
 */
#include "devices/wifi_memory.h"

#include "devices/usb_capture.h"
#include "devices/wifi_link.h"

#include <QCoreApplication>
#include <QDebug>

namespace WifiMemory
{

namespace
{

// Translated under the namespace's name, where lupdate files these texts.
QString tr(const char* text)
{
    return QCoreApplication::translate("WifiMemory", text);
}

QByteArray paddedTo(const QByteArray& bytes, int size)
{
    QByteArray out = bytes.left(size);
    if (out.size() < size)
        out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

} // namespace

List parseList(const QByteArray& answer)
{
    const QByteArray bytes = paddedTo(answer, WifiLink::MemoryListBytes);
    List list;
    // Slots count from 1 but lie from byte 0: slot 3 starts at 2 * EntryBytes and becomes
    // entries[2].
    for (int n = 1; n <= CameraMemory::SlotCount; ++n) {
        list.entries.append(CameraMemory::parseEntry(bytes.constData() + CameraMemory::EntryBytes * (n - 1), n));
        qDebug() << "lambdaType[fiche] :" << list.entries.last().lambdaType;
    }
    // The names start at 4800, 4825, 4850 and 4875. Each ends at its first NUL; split gives at
    // least one part, so an empty name still adds a string.
    for (int u = 0; u < 4; ++u)
        list.userNames << QString::fromLatin1(bytes.mid(UserNamesOffset + 25 * u, 25).split('\0').first());
    list.screenState = uchar(bytes.at(ScreenStateOffset));
    return list;
}

QString nothingToOfferText(CameraMemory::Mode mode)
{
    switch (mode) {
    case CameraMemory::Mode::Erase:
        return tr("Aucune fiche à supprimer sur l'appareil. La mémoire est vide.");
    case CameraMemory::Mode::NewCases:
        return tr("Aucune prise de teinte n'est disponible sur l'appareil.");
    case CameraMemory::Mode::ExistingCase:
        break;
    }
    return tr("Aucune acquisition de prothèse n'est disponible sur l'appareil.");
}

bool blockMatchesEntry(const QByteArray& block, const CameraMemory::Entry& entry)
{
    // The date takes bytes 79 to 83, hence 84. Nothing is padded here, so a short block is refused
    // and not compared as zeros.
    if (block.size() < 84)
        return false;
    if (UsbCapture::fieldText(block.constData(), UsbCapture::TextFieldBytes) != entry.patient)
        return false;
    for (int i = 0; i < 5; ++i)
        if (uchar(block.at(79 + i)) != entry.date[i])
            return false;
    return true;
}

Capture readCaptureBlock(const QByteArray& block)
{
    using namespace UsbCapture;
    const QByteArray b = paddedTo(block, WifiLink::CaseBlockBytes);
    Capture c;
    c.patient = fieldText(b.constData(), TextFieldBytes);
    c.tooth = toothNumber(b.mid(51, TextFieldBytes));
    c.date = captureDateUtc(reinterpret_cast<const uchar*>(b.constData() + 79));
    c.intensity = b.at(50) == 1;
    c.calibration = composeCalibration(b.mid(250, MatrixBytes), b.mid(440, CalibrationBytes),
        c.intensity ? CalibrationForm::Newer : CalibrationForm::OlderWifi);
    QVector<QByteArray> packed;
    // The packed pictures lie back to back from byte 500, so picture 2 starts at 500 + 2 *
    // PackedPictureBytes.
    for (int p = 0; p < PictureCount; ++p)
        packed << b.mid(500 + PackedPictureBytes * p, PackedPictureBytes);
    const Built built = build(packed);
    c.photoDent = built.photoDent;
    c.carteDent = built.carteDent;
    c.lambdasOk = built.lambdasOk;
    return c;
}

} // namespace WifiMemory
