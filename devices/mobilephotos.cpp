#include "devices/mobilephotos.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "devices/mobileappclient.h"

namespace MobilePhotos
{

static_assert(PhotoCount == MobileLink::MaxViews, "a set holds one photo per view of the app");

QStringList fileNames()
{
    QStringList names;
    for (const char* view : MobileLink::AppViews)
        names << QLatin1String(view) + QStringLiteral(".jpg");
    return names;
}

QStringList listSets(const QString& folder)
{
    QStringList sets;
    const QDir dir(folder);
    if (!dir.exists())
        return sets;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (entry.fileName().size() > 5)
            sets << entry.fileName();
    return sets;
}

bool PhotoSet::hasPhoto() const
{
    for (const QImage& image : images)
        if (!image.isNull())
            return true;
    return false;
}

PhotoSet loadSet(const QString& setFolder)
{
    PhotoSet set;
    const QDir dir(setFolder);
    for (const QString& name : fileNames()) {
        QImage image;
        QImageReader reader(dir.filePath(name));
        if (MobileLink::isAcceptablePhotoSize(reader.size()))
            image = reader.read();
        QByteArray jpeg;
        if (!image.isNull()) {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPG");
        }
        set.images << image;
        set.jpeg << jpeg;
    }
    return set;
}

bool deleteSet(const QString& setFolder)
{
    // The list shows every entry with a long name, a stray file too; QDir
    // would report a file as removed and leave it.
    const QFileInfo entry(setFolder);
    if (entry.isFile())
        return QFile::remove(setFolder);
    return QDir(setFolder).removeRecursively();
}

} // namespace MobilePhotos
