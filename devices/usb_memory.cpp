/*
 * Turns the camera's raw memory list into what the chooser shows, and encodes and compares its
 * clock. The bytes are cut into entries by parse and parseEntry; offeredEntries then orders them
 * with slotsNewestFirst, keeps the kinds isOffered allows for the mode and builds each button's
 * text and tool-tip. The functions share no state and take the current time as an argument, so a
 * transfer can use one instant throughout.
 */
#include "devices/usb_memory.h"

#include "devices/usb_capture.h"

#include <QCoreApplication>

#include <algorithm>

namespace CameraMemory
{

// Works by fixed offsets: kind at 0, patient at 1 to 25, user text at 26 to 50, lambdaType at 51,
// date at 78 to 82. Bytes 52 to 77 and 83 to 107 are not kept. The length is not checked here, so
// the caller must supply all EntryBytes bytes.
Entry parseEntry(const char* b, int slot)
{
    Entry e;
    e.slot = slot;
    e.kind = quint8(b[0]);
    e.patient = UsbCapture::fieldText(b + 1, 25);
    e.userText = UsbCapture::fieldText(b + 26, 25);
    e.lambdaType = quint8(b[51]);
    for (int i = 0; i < 5; ++i)
        e.date[i] = uchar(b[78 + i]);
    return e;
}

bool parse(const QByteArray& bytes, List* list)
{
    if (bytes.size() < ListBytes)
        return false;
    const char* b = bytes.constData();
    for (int i = 0; i < 5; ++i)
        list->clock[i] = uchar(b[i]);
    for (int u = 0; u < 4; ++u)
        list->userNames[u] = UsbCapture::fieldText(b + 5 + 25 * u, 25);
    list->entries.clear();
    // Entries start after 5 clock bytes and 100 name bytes: slot 1 at 105, slot 2 at 213, slot 40
    // at 4317, which ends at 4425, exactly ListBytes.
    for (int n = 1; n <= SlotCount; ++n)
        list->entries.append(parseEntry(b + 105 + EntryBytes * (n - 1), n));
    return true;
}

QDateTime sortKey(const Entry& entry, const QDateTime& nowUtc)
{
    QDateTime key = UsbCapture::captureDateUtc(entry.date);
    if (!key.isValid())
        key = nowUtc.toUTC();
    const QTime t = key.time();
    // The date bytes hold no seconds, so captures of the same minute would tie. The slot breaks
    // the tie: slot 7 gets 6 ms and sorts ahead of slot 3 with 2 ms.
    key.setTime(QTime(t.hour(), t.minute(), t.second(), entry.slot - 1));
    return key;
}

QVector<int> slotsNewestFirst(const QVector<Entry>& entries, const QDateTime& nowUtc)
{
    QVector<QPair<QDateTime, int>> keys;
    for (const Entry& e : entries)
        if (e.kind != EmptySlot)
            keys.append({ sortKey(e, nowUtc), e.slot });
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QVector<int> chosen;
    for (const auto& k : keys)
        chosen.append(k.second);
    return chosen;
}

Mode modeFor(uint idFiche, bool deleteMode)
{
    if (deleteMode)
        return Mode::Erase;
    return idFiche == 0 ? Mode::NewCases : Mode::ExistingCase;
}

bool isOffered(quint8 kind, Mode mode)
{
    if (kind == ShadeCapture)
        return mode == Mode::NewCases || mode == Mode::Erase;
    if (kind == ProsthesisCapture)
        return mode == Mode::ExistingCase || mode == Mode::Erase;
    return false;
}

QByteArray clockBytes(const QDateTime& nowUtc)
{
    const QDateTime t = nowUtc.toUTC();
    QByteArray b(5, '\0');
    b[0] = char(t.time().minute());
    b[1] = char(t.time().hour());
    b[2] = char(t.date().day());
    b[3] = char(t.date().month());
    b[4] = char(t.date().year() % 100);
    return b;
}

bool clockDiffers(const uchar cameraClock[5], const QDateTime& nowUtc)
{
    const QByteArray now = clockBytes(nowUtc);
    // Minutes count and seconds do not: 14:05 against a camera at 14:04 differs, however few
    // seconds lie between them.
    for (int i = 0; i < 5; ++i)
        if (uchar(now[i]) != cameraClock[i])
            return true;
    return false;
}

QString toolTip(const QString& userText)
{
    if (userText.isEmpty())
        return QString();
    // "2Anna" becomes "2$Anna"; userNumber depends on the number being the single first character.
    return userText.left(1) + QLatin1Char('$') + userText.mid(1);
}

int userNumber(const QString& toolTip)
{
    if (toolTip.isEmpty() || !toolTip.at(0).isDigit())
        return -1;
    return toolTip.at(0).digitValue();
}

QString localDateText(const uchar date[5])
{
    const QDateTime utc = UsbCapture::captureDateUtc(date);
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy.MM.dd hh:mm")) : QString();
}

QString shadeText(int number, const Entry& e)
{
    return QCoreApplication::translate("usb_device", "Acquisition prise de teinte ") + QString::number(number)
        + QStringLiteral("\n____________\n") + QCoreApplication::translate("usb_device", "patient : ") + e.patient
        + QStringLiteral("\n\n") + QCoreApplication::translate("usb_device", "le : ") + localDateText(e.date)
        + QStringLiteral("\n____________\n") + e.userText.mid(1);
}

QString prosthesisText(int number, const Entry& e)
{
    return QCoreApplication::translate("usb_device", "Acquisition prothèse ") + QString::number(number)
        + QStringLiteral("\n____________\n") + QCoreApplication::translate("usb_device", "patient : ") + e.patient
        + QStringLiteral("\n\n") + QCoreApplication::translate("usb_device", "le : ") + localDateText(e.date)
        + QStringLiteral("\n____________\n") + QCoreApplication::translate("usb_device", "utilisateur numéro : ")
        + e.userText.left(1) + QLatin1Char(' ') + e.userText.mid(1);
}

QVector<ChooserEntry> offeredEntries(const QVector<Entry>& entries, Mode mode, const QDateTime& nowUtc)
{
    QVector<ChooserEntry> out;
    int shades = 0;
    int prostheses = 0;
    for (int slot : slotsNewestFirst(entries, nowUtc)) {
        const Entry* e = nullptr;
        for (const Entry& candidate : entries)
            if (candidate.slot == slot)
                e = &candidate;
        if (!e || !isOffered(e->kind, mode))
            continue;
        ChooserEntry c;
        c.slot = slot;
        c.kind = e->kind;
        c.toolTip = toolTip(e->userText);
        // Each kind has its own counter, raised only for offered entries: shade, prosthesis, shade
        // in erase mode are numbered 1, 1, 2, so number 1 is the newest of its kind.
        c.text = e->kind == ShadeCapture ? shadeText(++shades, *e) : prosthesisText(++prostheses, *e);
        out.append(c);
    }
    return out;
}

} // namespace CameraMemory
