#pragma once

#include <QLocale>
#include <QStandardPaths>
#include <QString>
#include <QSysInfo>

// Values shared by every source file of the program.

inline const QString BuildLabel = QStringLiteral("norva-production-01");
inline const QString InternalVersion = QStringLiteral("1.201_r01_PROD");
inline const QString OsName = QSysInfo::prettyProductName();

inline bool kvIsUnitedStatesLocale()
{
    return QLocale::system().country() == QLocale::UnitedStates;
}

inline const QString DateFormat =
    kvIsUnitedStatesLocale() ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy");
inline const QString DateFormatDashed =
    kvIsUnitedStatesLocale() ? QStringLiteral("MM-dd-yyyy") : QStringLiteral("dd-MM-yyyy");

// The program's data folder, ending with "/". Computed on each call so that
// tests that move HOME before using it get their own folder.
inline QString DocumentsBaseDir()
{
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return (docs.isEmpty() ? QString() : docs.first()) + QStringLiteral("/KELVORANTE/");
}
