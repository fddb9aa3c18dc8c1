#pragma once

#include <QDateTime>
#include <QString>

// Names and places of the case files, contact files and backups. In store so
// that the application shell (automatic export, archive list) names things
// the same way.

// A name as it goes into these file and folder names: canonical decomposition
// (accents fall off their letters), then everything but ASCII letters and
// white space removed. When nothing but white space remains, fallback.
QString kvCleanExportName(const QString& name, const QString& fallback);

// The date part of these names: local time as "yyyy.MM.dd h-mm".
QString kvExportDateText(const QDateTime& localTime = QDateTime::currentDateTime());

// stem + tail when nothing exists there yet, else the first free
// stem + " (2)" + tail, stem + " (3)" + tail, ...: a second save within the
// same minute gets a name of its own instead of failing on the first one's.
QString kvFreePath(const QString& stem, const QString& tail);

// The folder of the order PDFs: the setting "archivePath" when it names an
// existing, writable folder, else DocumentsBaseDir() + "Archives/".
QString kvArchiveFolder();
// A user's own archive folder: the archive folder + his cloud user id.
QString kvUserArchiveFolder(uint idCloudUser);
