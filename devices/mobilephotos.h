#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// The photo sets stored under MobileDataDir(), as the photo picker reads them.
namespace MobilePhotos
{

constexpr int PhotoCount = 4;
// The files of a set, in the order of the case's photos: face, close-up
// smile, retractor view 1, retractor view 2.
QStringList fileNames();

// A set is written whole under a hidden name of this form in the library,
// then renamed into place: StoreWorkPrefix and six letters or digits.
QString storeWorkTemplate();
// Names beginning so are the program's own: never a set, whatever follows.
inline const char* const StoreWorkPrefix = ".kv-storing-";
// Whether an entry's name begins like the store's work: not a set, neither
// listed nor counted in the library.
bool isStoreWork(const QString& entryName);
// Whether an entry is what the store itself makes (a folder named after
// storeWorkTemplate()): a set being written, or what a store that was
// killed left, removed at the next start. Entries of other names beginning
// with the prefix are left as they are.
bool isStoreLeftover(const QFileInfo& entry);

// Entries of the folder whose name is longer than five characters, in name
// order, links and the store's work left out; empty when the folder does not
// exist.
QStringList listSets(const QString& folder);

struct PhotoSet {
    QList<QByteArray> jpeg; // always four; empty when the photo is absent
    QList<QImage> images; // always four; null when absent
    bool hasPhoto() const;
};
// Loads the four photos of a set folder; each photo that loads becomes its
// JPEG encoding. Nothing is read through a link: a set folder or a photo that
// is one gives no photo.
PhotoSet loadSet(const QString& setFolder);

// Deletes an entry of the library: a set folder with its content, a stray
// file, or a link as a link (what it points to stays). False when something
// of the entry stayed.
bool deleteSet(const QString& setFolder);

} // namespace MobilePhotos
