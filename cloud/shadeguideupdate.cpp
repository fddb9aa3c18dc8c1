/*
 * Compares the cloud's list of shade guides with the loaded ones by name and date, replaces the
 * files of older guides and writes those that are missing. One function decides row by row and
 * gets the bytes from a callback; an overload supplies that callback from a CloudExchange, and the
 * folder function first builds a temporary image around the guides it loads. Only files change
 * while the loaded guides stay as they are, which is why the notice made from the two counters
 * speaks of a restart.
 */
#include "cloud/shadeguideupdate.h"

#include "analysis/image.h"
#include "analysis/shade_guide.h"
#include "cloud/cloudexchange.h"
#include "core/logtext.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QSaveFile>

namespace
{
// Line ends are dropped, not replaced by a space: "A\r\nB" becomes "AB".
QString withoutLineEnds(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// Writes data as the whole new content of path; a failed write keeps what was there.
bool writeWhole(const QString& path, const QByteArray& data, const char* logWord)
{
    // QSaveFile writes to a temporary file and puts it in place of path only on commit, so each
    // early return below leaves the old content untouched.
    QSaveFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly);
    qDebug() << logWord << opened;
    if (!opened)
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        qDebug() << "Shade guide : writing" << logExcerpt(path, MaxLoggedTextChars) << "failed";
        return false;
    }
    if (!file.commit()) {
        qDebug() << "Shade guide : writing" << logExcerpt(path, MaxLoggedTextChars)
                 << "failed:" << logExcerpt(file.errorString(), MaxLoggedTextChars);
        return false;
    }
    return true;
}
} // namespace

QString kvShadeGuideFileName(const QString& nom, const QString& date)
{
    // For example nom "A/B" with date "2024-03-10" ends up as "A_B_2024-03-10.shade_NORVA".
    QString name = withoutLineEnds(nom) + QLatin1Char('_') + withoutLineEnds(date) + QStringLiteral(".shade_NORVA");
    // The name comes from the cloud: no separator or control character may
    // make it leave the guide folder.
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    return name;
}

ShadeGuideUpdateResult kvUpdateShadeGuideFiles(
    const image& analysis, const QList<CloudShadeGuideRow>& cloudGuides, const std::function<QByteArray(uint)>& fetch)
{
    ShadeGuideUpdateResult result;
    for (int n = 0; n < cloudGuides.size(); ++n) {
        const CloudShadeGuideRow& row = cloudGuides.at(n);
        if (row.size() <= CloudShadeGuideColumn::Date) {
            qDebug() << "cloud shadeGuide n" << n << "incomplete row skipped";
            continue;
        }
        const QString name = withoutLineEnds(row.at(CloudShadeGuideColumn::Nom));
        const uint id = row.at(CloudShadeGuideColumn::Id).toUInt();
        const shade_guide* match = nullptr;
        for (const shade_guide& guide : analysis.shadeGuides)
            if (withoutLineEnds(guide.nom) == name) {
                match = &guide;
                break;
            }

        // The state is only logged: 255 means no loaded guide has this name, 0 that the local one
        // is older, 1 that it is kept.
        int state = 255;
        qint64 delay = 0;
        if (match) {
            const QDate cloudDate
                = QDate::fromString(row.at(CloudShadeGuideColumn::Date), QStringLiteral("yyyy-MM-dd"));
            // Negative when the local guide is older: cloud 2024-03-10 against local 2024-03-01
            // gives -9 and a fetch. Equal dates give 0 and keep the file, and so does a date that
            // cannot be read, since daysTo returns 0 for an invalid date.
            delay = cloudDate.daysTo(match->date);
            if (delay < 0) {
                state = 0;
                const QByteArray data = fetch(id);
                if (!data.isEmpty() && writeWhole(match->cheminFichier, data, "update "))
                    ++result.updated;
            } else {
                state = 1;
            }
        } else {
            const QByteArray data = fetch(id);
            if (!data.isEmpty()) {
                // With an empty folder the path would be relative, and the guide would land in the
                // working directory.
                if (analysis.dossierTeintes.isEmpty()) {
                    qDebug() << "create " << false << "no guide folder";
                } else {
                    const QString path = QDir(analysis.dossierTeintes)
                                             .filePath(kvShadeGuideFileName(row.at(CloudShadeGuideColumn::Nom),
                                                 row.at(CloudShadeGuideColumn::Date)));
                    if (writeWhole(path, data, "create "))
                        ++result.added;
                }
            }
        }
        qDebug().noquote() << QStringLiteral("cloud shadeGuide n%1 state = %2 delay%3").arg(n).arg(state).arg(delay);
    }
    return result;
}

ShadeGuideUpdateResult kvUpdateShadeGuideFiles(
    const image& analysis, CloudExchange& exchange, const QList<CloudShadeGuideRow>& cloudGuides)
{
    return kvUpdateShadeGuideFiles(
        analysis, cloudGuides, [&exchange](uint id) { return exchange.getCloudShadeGuideData(id); });
}

ShadeGuideUpdateResult kvUpdateShadeGuideFolder(CloudExchange& exchange, const QString& folder)
{
    const QList<CloudShadeGuideRow> rows = exchange.getCloudShadeGuides();
    if (rows.isEmpty())
        return ShadeGuideUpdateResult();
    // Only the two members that the comparison reads are filled in; this image lasts no longer
    // than the call.
    image analysis;
    analysis.dossierTeintes = folder;
    analysis.shadeGuides = loadShadeGuideFolder(folder, true);
    return kvUpdateShadeGuideFiles(analysis, exchange, rows);
}

QString kvShadeGuideNotice(const ShadeGuideUpdateResult& result)
{
    if (result.updated <= 0 && result.added <= 0)
        return QString();
    QString text = QCoreApplication::translate("CloudExchange", "Gestion des teintiers :\n");
    if (result.added > 0)
        text += QCoreApplication::translate("CloudExchange", "%1 teintier(s) ajouté(s); ").arg(result.added);
    if (result.updated > 0)
        text += QCoreApplication::translate("CloudExchange", "%1 teintier(s) mis à jour; ").arg(result.updated);
    text += QCoreApplication::translate(
        "CloudExchange", " Les modifications seront effectives au prochain redémarage du logiciel.");
    return text;
}
