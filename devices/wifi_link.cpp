/*
 * Turns discovery replies into device texts, device texts into commands, and interface entries
 * into a broadcast address, keeping no state. The texts form a chain: parseDiscoveryReply yields
 * the reply text, deviceText joins it to the sender's address, and the part that deviceField cuts
 * out goes into the list, get and delete commands.
 */
#include "devices/wifi_link.h"

#include <QNetworkInterface>
#include <QStringList>

namespace WifiLink
{

DiscoveryReply parseDiscoveryReply(const QByteArray& datagram)
{
    DiscoveryReply reply;
    const int at = datagram.indexOf(ReplyPrefix);
    if (at < 0)
        return reply;
    if (!datagram.contains('$')) {
        reply.kind = DiscoveryReply::NoDollar;
        return reply;
    }
    // Counted from where the prefix was found: with two bytes in front of it, at is 2 and the text
    // starts at byte 19.
    QByteArray rest = datagram.mid(at + ReplyPrefixLength);
    const int nul = rest.indexOf('\0');
    if (nul >= 0)
        rest.truncate(nul);
    reply.kind = DiscoveryReply::Reply;
    reply.replyText = QString::fromLatin1(rest);
    return reply;
}

QString deviceText(const QString& senderAddress, const QString& replyText)
{
    return senderAddress + QLatin1Char(';') + replyText;
}

QString deviceField(const QString& deviceText)
{
    // A ';' inside the reply text ends the field: "a;cam$1;x" gives "cam$1".
    const QStringList parts = deviceText.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return parts.size() < 2 ? QString() : parts.at(1);
}

QString deviceAddress(const QString& deviceText)
{
    return deviceText.section(QLatin1Char(';'), 0, 0);
}

QString deviceName(const QString& deviceText)
{
    return deviceText.split(QLatin1Char(';')).value(1).section(QLatin1Char('$'), 0, 0);
}

QChar slotLetter(int slot)
{
    // The codes run on past 'Z' at slot 25, so slot 26 gives '[' and slot 32 gives 'a'.
    return QChar(ushort(65 + slot));
}

QString listCommand(const QString& deviceField)
{
    return QStringLiteral("Kelvorante GetInfosFiches;") + deviceField;
}

QString getFicheCommand(const QString& deviceField, int slot, bool intensity)
{
    return (intensity ? QStringLiteral("Kelvorante GetFicheIntensity;") : QStringLiteral("Kelvorante GetFiche;"))
        + deviceField + QLatin1Char(';') + slotLetter(slot);
}

QString deleteCommand(const QString& deviceField, int slot)
{
    return QStringLiteral("Kelvorante DeleteFiche;") + deviceField + QLatin1Char(';') + slotLetter(slot);
}

bool eraseConfirmed(const QByteArray& answer)
{
    return answer.contains(QByteArray(6, '\x06'));
}

bool sameHost(const QHostAddress& a, const QHostAddress& b)
{
    bool okA = false;
    bool okB = false;
    const quint32 v4a = a.toIPv4Address(&okA);
    const quint32 v4b = b.toIPv4Address(&okB);
    // When only one side has an IPv4 form the hosts differ; the plain comparison is left for two
    // pure IPv6 addresses.
    if (okA || okB)
        return okA && okB && v4a == v4b;
    return a == b;
}

QList<InterfaceEntry> systemInterfaces()
{
    QList<InterfaceEntry> entries;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& itf : interfaces) {
        const bool up = itf.flags().testFlag(QNetworkInterface::IsUp);
        for (const QNetworkAddressEntry& e : itf.addressEntries())
            entries.append({ up, e.ip(), e.broadcast() });
    }
    return entries;
}

QHostAddress pickBroadcastAddress(const QList<InterfaceEntry>& entries)
{
    for (const bool upOnly : { true, false }) {
        for (const InterfaceEntry& e : entries) {
            if (upOnly && !e.up)
                continue;
            // IPv6 entries have no broadcast address, so they drop out here.
            if (e.ip.isLoopback() || e.broadcast.isNull())
                continue;
            return e.broadcast;
        }
    }
    return QHostAddress(QHostAddress::Broadcast);
}

} // namespace WifiLink
