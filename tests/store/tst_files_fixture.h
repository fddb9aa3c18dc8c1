#pragma once

#include "analysis/capture.h"
#include "store/dbsettings.h"
#include "store/ficherecord.h"
#include "tests/store/storefixture.h"
#include "tests/support/testdbserver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantMap>

#include <sys/stat.h>

// Cases with every column filled, for the case-file and backup tests.
namespace FilesFixture
{

// Every byte value, tab, line feed, backslash and NUL included, n bytes.
inline QByteArray allBytes(int n, int start = 0)
{
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = char((i + start) & 0xFF);
    return bytes;
}

// A stored spectral block: every row of every plane holds data. damaged: one
// row of plane 3 is all zeros, which the validity test refuses.
inline QByteArray spectralBlock(bool damaged = false)
{
    QByteArray block(SpectralBlockBytes, '\0');
    for (int x = 0; x < CaptureSide; ++x) {
        for (int y = 0; y < CaptureSide; ++y) {
            for (int p = 0; p < PlaneCount; ++p) {
                const quint16 word = (damaged && x == 17 && p == 3) ? 0 : quint16(1 + (x * 7 + y * 3 + p * 11) % 1023);
                const int at = x * 4800 + y * 12 + 2 * p;
                block[at] = char(word & 0xFF);
                block[at + 1] = char(word >> 8);
            }
        }
    }
    return qCompress(block);
}

// Inserts a case as the administrator: the defaults below, overridden by
// columns. Returns its id, 0 on failure.
inline uint addCase(const QVariantMap& columns = {})
{
    QVariantMap values = {
        { "idCloudFiche", 0u },
        { "send", 0u },
        { "idUser", 1u },
        { "idCloudUser2", 21u },
        { "idCloudUser1", 11u },
        { "nom_societe1", QStringLiteral("Cabinet Martin") },
        { "nom_societe2", QStringLiteral("Labo Alpha") },
        { "idCloudSociete", 1u },
        { "idCloudSociete2", 2u },
        { "date_creation", QStringLiteral("2024-02-03 04:05:06") },
        { "date_modif", QStringLiteral("2024-03-04 05:06:07") },
        // Quote, backslash, tab: the names travel as they are.
        { "nom", QString::fromUtf8("O'Brien-Zo\xc3\xab \\2") },
        { "prenom", QStringLiteral("L\u00e9a\tAnne") },
        { "avancement", 4u },
        { "id_dent", 2111u },
        { "exigence", 2u },
        { "exigenceTrans", -3 },
        { "note_commande", QStringLiteral("ligne 1\nligne 2\\\t\"fin\"") },
        { "sexe_age", 1042u },
        { "listeDents", FicheRecord::encodeListeDents({ 11, 21, 46 }) },
        { "typeContour", allBytes(8008) },
        { "typeMoignon", QStringLiteral("Dent naturelle") },
        { "couleurMoignon", QStringLiteral("ND3") },
        { "photo_dent", allBytes(5000, 7) },
        { "carte_dent", spectralBlock() },
        { "matrice_calibration", allBytes(220, 200) },
        { "contexte1", allBytes(3000, 3) },
        { "contexte3", QByteArray("\\N\t\n\\", 5) },
        { "typeCommande", allBytes(700, 9) },
        { "version", 2.5 },
        { "VARCHAR1", QStringLiteral("numBonCommande:12;shadeComment:a\"b") },
        { "isIntensityLambdas", 1 },
    };
    for (auto it = columns.begin(); it != columns.end(); ++it)
        values[it.key()] = it.value();
    QStringList names;
    QStringList marks;
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
    }
    QSqlQuery query(TestDbServer::adminDatabase());
    query.prepare(
        QStringLiteral("INSERT INTO %1.fiche (%2) VALUES (%3)")
            .arg(TestDbServer::localDatabaseName(), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    for (auto it = values.begin(); it != values.end(); ++it)
        query.addBindValue(it.value());
    if (!query.exec()) {
        qWarning() << query.lastError().text();
        return 0;
    }
    return query.lastInsertId().toUInt();
}

inline FicheRecord ficheById(uint idFiche)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    query.prepare(QStringLiteral("SELECT * FROM %1.fiche WHERE idFiche = ?").arg(TestDbServer::localDatabaseName()));
    query.addBindValue(idFiche);
    if (!query.exec() || !query.next())
        return {};
    return FicheRecord::fromRecord(query.record());
}

// One expression over the columns of case idFiche, read as the administrator.
inline QVariant ficheValue(const QString& expression, uint idFiche)
{
    return adminValue(false, expression, QStringLiteral("fiche"), QStringLiteral("WHERE idFiche = %1").arg(idFiche));
}

inline QVector<uint> ficheIds()
{
    QSqlQuery query(TestDbServer::adminDatabase());
    query.exec(QStringLiteral("SELECT idFiche FROM %1.fiche ORDER BY idFiche").arg(TestDbServer::localDatabaseName()));
    QVector<uint> ids;
    while (query.next())
        ids << query.value(0).toUInt();
    return ids;
}

// Everything stored in a table, to tell that nothing changed.
inline QString tableChecksum(const QString& table)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    if (!query.exec(QStringLiteral("CHECKSUM TABLE %1.%2").arg(TestDbServer::localDatabaseName(), table))
        || !query.next())
        return QString();
    return query.value(1).toString();
}

// Files below folder whose names end with suffix, sorted.
inline QStringList filesBelow(const QString& folder, const QString& suffix)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(suffix))
            found << path;
    }
    found.sort();
    return found;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file key text setting of this installation.
inline void setFileKey(const QString& key)
{
    QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
    if (key.isEmpty())
        settings.remove(DbSettings::KeyFileKeyText);
    else
        settings.setValue(DbSettings::KeyFileKeyText, key);
}

// The permission bits of a file or folder (0644, 0700, ...).
inline int modeOf(const QString& path)
{
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    int mode = 0;
    const QFileDevice::Permission bits[] = { QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner,
        QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup, QFileDevice::ReadOther,
        QFileDevice::WriteOther, QFileDevice::ExeOther };
    for (const QFileDevice::Permission bit : bits)
        mode = (mode << 1) | (p.testFlag(bit) ? 1 : 0);
    return mode;
}

// Whether the server's exchange folder holds no file (everything that passed
// through it is gone).
inline bool exchangeEmpty()
{
    return QDir(TestDbServer::exchangeDir())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
        .isEmpty();
}

// Sets the process's umask while it lives.
class ScopedUmask
{
public:
    explicit ScopedUmask(int mask)
        : m_saved(::umask(mode_t(mask)))
    {
    }
    ~ScopedUmask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

} // namespace FilesFixture
