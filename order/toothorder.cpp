/*
 * Holds the rules for picking teeth, the stored forms of a selection, and the arithmetic of the
 * translucency value. The functions work on their arguments alone; click is the one that changes a
 * caller's list. The order of a production list matters, because its first tooth is the main one.
 */
#include "order/toothorder.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>

bool isSelectableTooth(int tooth)
{
    const int quadrant = tooth / 10;
    const int position = tooth % 10;
    return quadrant >= 1 && quadrant <= 4 && position >= 1 && position <= 7;
}

namespace ToothOrder
{

bool click(QList<int>* selection, int tooth, unsigned char toothType)
{
    if (!isSelectableTooth(tooth))
        return false;
    // The main-tooth test must come before the general removal. With production teeth 11, 12, 13,
    // a click on 12 leaves 11, 13, while a click on 11 empties the list.
    if (toothType == Reference) {
        *selection = { tooth };
    } else if (toothType == Production && !selection->isEmpty() && selection->first() == tooth) {
        // The further teeth go with the main one.
        selection->clear();
    } else if (selection->contains(tooth)) {
        selection->removeAll(tooth);
    } else {
        // The first tooth added to an empty production list becomes the main one.
        selection->append(tooth);
    }
    return true;
}

QList<int> selectableOnly(const QList<int>& teeth)
{
    QList<int> kept;
    std::copy_if(teeth.cbegin(), teeth.cend(), std::back_inserter(kept), isSelectableTooth);
    return kept;
}

int idDent(int referenceTooth, int productionTooth)
{
    // Reference 11 and production 21 give 2111; two-digit tooth numbers keep the two parts apart.
    return referenceTooth + 100 * productionTooth;
}

QByteArray listeDentsBytes(const QList<int>& teeth)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // A fixed version keeps the stored layout independent of the Qt release that writes it.
    stream.setVersion(QDataStream::Qt_5_0);
    stream << qint32(teeth.size());
    for (int tooth : teeth)
        stream << qint32(tooth);
    return bytes;
}

QList<int> listeDentsFromBytes(const QByteArray& bytes, bool* ok)
{
    if (ok)
        *ok = true;
    if (bytes.isEmpty())
        return {};
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    // Fewer than four bytes cannot hold the count, so -1 sends them to the rejection below. The
    // 64-bit type keeps 4 * count from overflowing on a huge damaged count; two teeth need exactly
    // 12 bytes.
    const qint64 count = bytes.size() >= 4 ? qFromBigEndian<qint32>(data) : -1;
    if (count < 0 || bytes.size() != 4 + 4 * count) {
        qDebug().noquote() << QStringLiteral("Commande : stored teeth rejected (%1 bytes)").arg(bytes.size());
        if (ok)
            *ok = false;
        return {};
    }
    QList<int> teeth;
    for (qint64 i = 0; i < count; ++i)
        teeth << qFromBigEndian<qint32>(data + 4 + 4 * i);
    return teeth;
}

namespace
{

int arch(int tooth) // 1 upper, 2 lower, 0 none
{
    if (tooth >= 1 && tooth <= 28)
        return 1;
    if (tooth >= 31 && tooth <= 48)
        return 2;
    return 0;
}

int side(int tooth) // 1 the patient's right, 2 the left, 0 none
{
    if ((tooth >= 1 && tooth <= 18) || (tooth >= 41 && tooth <= 48))
        return 1;
    if ((tooth >= 21 && tooth <= 28) || (tooth >= 31 && tooth <= 38))
        return 2;
    return 0;
}

bool across(int a, int b)
{
    // A missing tooth (0) never counts as across, so it leaves the factor unchanged.
    return a != 0 && b != 0 && a != b;
}

} // namespace

int orientationFactor(int referenceTooth, int productionTooth)
{
    // From 11, tooth 21 gives 2, tooth 41 gives -1 and tooth 31 gives -2.
    int factor = 1;
    if (across(arch(referenceTooth), arch(productionTooth)))
        factor = -factor;
    if (across(side(referenceTooth), side(productionTooth)))
        factor *= 2;
    return factor;
}

bool previewFollowsClick(const QList<int>& reference, const QList<int>& production, int tooth, unsigned char toothType)
{
    if (reference.isEmpty())
        return false;
    // An empty production list or a click on its first tooth still rebuilds the preview.
    return !(toothType == Production && !production.isEmpty() && production.first() != tooth);
}

MissingTeeth missingTeeth(int referenceTooth, int productionTooth)
{
    if (referenceTooth == 0 && productionTooth == 0)
        return MissingTeeth::Both;
    if (referenceTooth == 0)
        return MissingTeeth::Reference;
    if (productionTooth == 0)
        return MissingTeeth::Production;
    return MissingTeeth::None;
}

bool noteAccepted(const QString& note)
{
    if (note.size() > NoteLimit)
        return false;
    return !note.endsWith(QLatin1Char('\t')) && !note.endsWith(QLatin1Char('\n'));
}

} // namespace ToothOrder

namespace Translucency
{

int plus(int value)
{
    // 20 gives 30, and 30 stays 30.
    return std::min(value + 10, Limit);
}

int minus(int value)
{
    return std::max(value - 10, -Limit);
}

int tick(int value)
{
    if (ticked(value))
        return value;
    // The digit moves the value away from zero so that step() still finds the same ten: -20
    // becomes -21, whereas -19 would fall back to -10.
    return value >= 0 ? value + 1 : value - 1;
}

QString buttonText(int value)
{
    if (ticked(value))
        return QString();
    const int n = value / 10;
    // number() writes the minus sign itself, so the prefix is for zero and above.
    return n < 0 ? QString::number(n) : QStringLiteral("+") + QString::number(n);
}

} // namespace Translucency
