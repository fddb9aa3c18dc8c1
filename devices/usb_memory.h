#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

// The camera's memory as the transfers list it, without widgets: the memory
// list, the order of its entries, which entries each chooser mode offers and
// the texts of their buttons. The USB and the Wi-Fi transfers both use it.
namespace CameraMemory
{

constexpr int SlotCount = 40;
constexpr int EntryBytes = 108;
constexpr int ListBytes = 5 + 4 * 25 + SlotCount * EntryBytes; // 4,425 over USB

enum Kind : quint8 { ShadeCapture = 0, ProsthesisCapture = 1, EmptySlot = 255 };

struct Entry {
    int slot = 0; // 1 to 40
    quint8 kind = EmptySlot;
    QString patient;
    QString userText; // the camera user's number, then the user's name
    quint8 lambdaType = 0;
    uchar date[5] = {}; // minute, hour, day, month, year - 2000 (camera time, UTC)
};

struct List {
    uchar clock[5] = {}; // minute, hour, day, month, year - 2000
    QString userNames[4];
    QVector<Entry> entries; // slots 1 to 40 in order
};

// The memory list from its bytes (at least ListBytes): false when it is short.
bool parse(const QByteArray& bytes, List* list);
// One entry from its 108 bytes.
Entry parseEntry(const char* bytes, int slot);

// The entries that are not empty, newest capture first: the key of an entry
// is its capture time with the slot's position (0 to 39) as milliseconds;
// an entry whose date is not valid takes nowUtc with those milliseconds.
QVector<int> slotsNewestFirst(const QVector<Entry>& entries, const QDateTime& nowUtc);
QDateTime sortKey(const Entry& entry, const QDateTime& nowUtc);

// The chooser's modes: erasing, new cases, a prosthesis capture for a case.
enum class Mode { Erase, NewCases, ExistingCase };
Mode modeFor(uint idFiche, bool deleteMode);
bool isOffered(quint8 kind, Mode mode);

// The camera clock bytes of a UTC time; whether the camera's clock differs.
QByteArray clockBytes(const QDateTime& nowUtc);
bool clockDiffers(const uchar cameraClock[5], const QDateTime& nowUtc);

// The button's tool-tip: the user's number, "$", the user's name.
QString toolTip(const QString& userText);
// The user's number read from a tool-tip (its first character), -1 when none.
int userNumber(const QString& toolTip);
// The capture time in local time, "yyyy.MM.dd hh:mm"; empty for an invalid date.
QString localDateText(const uchar date[5]);
// Button texts; number counts the buttons of the same kind from 1.
QString shadeText(int number, const Entry& entry);
QString prosthesisText(int number, const Entry& entry);

// One offered button of the chooser, in display order.
struct ChooserEntry {
    int slot = 0;
    quint8 kind = ShadeCapture;
    QString text;
    QString toolTip;
};
// The offered buttons of a memory list in a mode, newest first.
QVector<ChooserEntry> offeredEntries(const QVector<Entry>& entries, Mode mode, const QDateTime& nowUtc);

// What the chooser is asked and what it answers.
struct ChooserRequest {
    QString userNames[4];
    Mode mode = Mode::NewCases;
    QVector<ChooserEntry> entries;
};
struct ChooserAnswer {
    // 0 closed, 1 import the selection, 2 import all shown, 3 erase.
    int result = 0;
    QVector<int> tickedSlots; // in display order
};

} // namespace CameraMemory
