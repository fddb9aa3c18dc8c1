#pragma once

#include <QString>
#include <QStringList>

// Names of the picture objects of a cloud case in the BuildLabel bucket:
// the decimal cloud case id followed by a suffix.
namespace CloudObjectName
{

inline const QString BayerPicture = QStringLiteral("_pd"); // photo_dent
inline const QString SpectralBlock = QStringLiteral("_cd"); // carte_dent
inline const QString ProsthesisPhoto = QStringLiteral("_pp");
inline const QString FurtherPicture = QStringLiteral("_cp");

inline QString make(quint64 idFicheCloud, const QString& suffix)
{
    return QString::number(idFicheCloud) + suffix;
}

// Context photo n (1 to 5).
inline QString contextSuffix(int n)
{
    return QStringLiteral("_ct") + QString::number(n);
}

// Uploaded by the case send, in this order; the delete of a sent case removes these six.
inline QStringList sentSuffixes()
{
    return { BayerPicture, SpectralBlock, contextSuffix(1), contextSuffix(2), contextSuffix(3), contextSuffix(4) };
}

// Removed, in this order, when a case is finished or cancelled.
inline QStringList allSuffixes()
{
    return { ProsthesisPhoto, BayerPicture, SpectralBlock, FurtherPicture, contextSuffix(1), contextSuffix(2),
        contextSuffix(3), contextSuffix(4), contextSuffix(5) };
}

} // namespace CloudObjectName
