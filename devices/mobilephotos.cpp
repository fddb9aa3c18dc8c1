#include "devices/mobilephotos.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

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

namespace
{
// A link lies in the library, but what it points to does not: the library
// never lists it as a set nor reads or removes through it.
bool isLink(const QFileInfo& entry)
{
    return entry.isSymLink();
}
} // namespace

QString storeWorkTemplate()
{
    return QLatin1String(StoreWorkPrefix) + QStringLiteral("XXXXXX");
}

bool isStoreWork(const QString& entryName)
{
    return entryName.startsWith(QLatin1String(StoreWorkPrefix));
}

bool isStoreLeftover(const QFileInfo& entry)
{
    // What mkdtemp makes of the template's six X, as a folder.
    static const QRegularExpression made(
        QLatin1Char('^') + QRegularExpression::escape(QLatin1String(StoreWorkPrefix)) + QStringLiteral("[A-Za-z0-9]{6}$"));
    return made.match(entry.fileName()).hasMatch() && entry.isDir() && !isLink(entry);
}

QStringList listSets(const QString& folder)
{
    QStringList sets;
    const QDir dir(folder);
    if (!dir.exists())
        return sets;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (entry.fileName().size() > 5 && !isLink(entry) && !isStoreWork(entry.fileName()))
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
    const bool inLibrary = !isLink(QFileInfo(setFolder));
    for (const QString& name : fileNames()) {
        QImage image;
        const QString path = dir.filePath(name);
        if (inLibrary && !isLink(QFileInfo(path))) {
            QImageReader reader(path);
            if (MobileLink::isAcceptablePhotoSize(reader.size()))
                image = reader.read();
        }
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
    // Only the library's own entry goes: a link as a link (QDir would empty
    // the folder it points to), a stray file as a file (QDir would report it
    // removed and leave it). Inside a set folder, QDir removes links as links.
    const QFileInfo entry(setFolder);
    if (isLink(entry) || !entry.isDir()) {
        QFile::remove(setFolder);
        const QFileInfo after(setFolder);
        return !after.exists() && !after.isSymLink();
    }
    return QDir(setFolder).removeRecursively();
}

} // namespace MobilePhotos
