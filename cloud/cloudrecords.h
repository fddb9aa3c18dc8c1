#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

// Column name -> that column's values over the rows, one element per row.
// A result without rows has no key.
using CloudColumnMap = QMap<QString, QVariantList>;

// One row of the cloud table shadeGuides: {idShadeGuide, version, nom,
// date "yyyy-MM-dd"}, all as texts.
using CloudShadeGuideRow = QStringList;

namespace CloudShadeGuideColumn
{
constexpr int Id = 0;
constexpr int Version = 1;
constexpr int Nom = 2;
constexpr int Date = 3;
} // namespace CloudShadeGuideColumn

// One change-log entry; the creation date is UTC.
struct ChangelogEntry {
    int idChangelog = 0;
    QString content;
    float version = 0.0f;
    QDateTime dateCreation;
};

// One notification; the main window knows the types "webinar" and "update".
struct NotificationEntry {
    int idNotification = 0;
    QString type;
    QDateTime creationDate;
    QString message;
    QUrl url;
};
