#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// Pieces of the camera's Wi-Fi protocol that need no socket: the texts, the
// discovery reply, the command datagrams and the choice of broadcast address.
namespace WifiLink
{

inline const char* const IdentificationText = "Kelvorante Identification";
inline const char* const ReplyPrefix = "Hello Kelvorante;"; // 17 bytes
constexpr int ReplyPrefixLength = 17;
// At most this many cameras (two strings each in foundDevices) are kept.
constexpr int MaxCameras = 20;

constexpr int MemoryListBytes = 5000;
constexpr int CaseBlockBytes = 1540500;
constexpr int EraseAnswerBytes = 250;
// Before a command goes out, at most this many waiting connections are closed
// as late answers to earlier commands (the camera pushes one per command).
constexpr int MaxStalePushes = 8;

// A discovery reply as it was understood.
struct DiscoveryReply {
    enum Kind { NotAReply, NoDollar, Reply };
    Kind kind = NotAReply;
    QString replyText; // after the prefix, up to the first NUL, Latin-1
};

// A reply is taken when it holds the prefix anywhere and at least one '$'.
// The reply text starts after the prefix where the prefix was found (a camera
// that puts bytes in front of it does not lose its first fields).
DiscoveryReply parseDiscoveryReply(const QByteArray& datagram);

// The device text of a camera: its address, ";", its reply text.
QString deviceText(const QString& senderAddress, const QString& replyText);
// The device field (field 1 of the device text), empty when there is none.
QString deviceField(const QString& deviceText);
// The camera's address (field 0 of the device text).
QString deviceAddress(const QString& deviceText);
// The name shown to the user: the device field before its first '$'.
QString deviceName(const QString& deviceText);

// 'B' for slot 1 (the first memory entry) up to 'i' for slot 40.
QChar slotLetter(int slot);

QString listCommand(const QString& deviceField);
QString getFicheCommand(const QString& deviceField, int slot, bool intensity);
QString deleteCommand(const QString& deviceField, int slot);

// Whether an erase answer confirms the erase: six 0x06 bytes in a row.
bool eraseConfirmed(const QByteArray& answer);

// Two addresses are the same host, an IPv4-mapped IPv6 address being equal to
// its IPv4 form.
bool sameHost(const QHostAddress& a, const QHostAddress& b);

// One address entry of a network interface, as broadcastAddress weighs it.
struct InterfaceEntry {
    bool up = false;
    QHostAddress ip;
    QHostAddress broadcast;
};
// The interfaces of this machine in the order the system lists them.
QList<InterfaceEntry> systemInterfaces();
// The broadcast address of the first non-loopback entry that has one, taken
// from the interfaces that are up first, then from all; 255.255.255.255 when
// none qualifies.
QHostAddress pickBroadcastAddress(const QList<InterfaceEntry>& entries);

} // namespace WifiLink
