#pragma once

#include <QLocale>
#include <QStandardPaths>
#include <QString>
#include <QSysInfo>

// Values shared by every source file of the program.

inline const QString BuildLabel = QStringLiteral("norva-production-01");
inline const QString InternalVersion = QStringLiteral("1.201_r01_PROD");
inline const QString OsName = QSysInfo::prettyProductName();

// Dates shown to the user, and dates inside file names: month first in the
// United States, day first everywhere else.
inline QString kvDateFormatFor(QLocale::Country country)
{
    return country == QLocale::UnitedStates ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy");
}

inline QString kvDateFormatDashedFor(QLocale::Country country)
{
    return country == QLocale::UnitedStates ? QStringLiteral("MM-dd-yyyy") : QStringLiteral("dd-MM-yyyy");
}

inline const QString DateFormat = kvDateFormatFor(QLocale::system().country());
inline const QString DateFormatDashed = kvDateFormatDashedFor(QLocale::system().country());

// The program's data folder, ending with "/". Computed on each call so that
// tests that move HOME before using it get their own folder.
inline QString DocumentsBaseDir()
{
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return (docs.isEmpty() ? QString() : docs.first()) + QStringLiteral("/KELVORANTE/");
}

// Start folder of the case-file and PDF exports, without a trailing separator.
inline QString ImportExportDir()
{
    return DocumentsBaseDir() + QStringLiteral("Import_Export");
}
