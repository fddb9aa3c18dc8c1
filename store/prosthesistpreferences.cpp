/*
 * Looks for one exact key and value among the parts of a preference text and stops at the first
 * match.
 */
#include "store/prosthesistpreferences.h"

#include <QStringList>

namespace ProsthesistPreferences
{

bool hasPair(const QString& text, const QString& key, const QString& value)
{
    const QStringList parts = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        const QStringList pieces = part.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        // Nothing is trimmed: in "a:b; c:d" the second key is " c" with its space, so asking for c
        // finds nothing.
        if (pieces.size() == 2 && pieces.at(0) == key && pieces.at(1) == value)
            return true;
    }
    return false;
}

} // namespace ProsthesistPreferences
