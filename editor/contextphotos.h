#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include "core/phonephoto.h"
#include "editor/ficheload.h"

class FicheDocument;
class SQL_tools;

// The four patient photos of one open case (face, smile, retractor 1,
// retractor 2) as the case editor keeps them: the document's contexte1 to
// contexte4, uncompressed, each change written at once to its column
// (qCompress level 9). The budget, the rules of who may add or delete, and
// the checks of pictures that come from a file or from a phone live here;
// the editor's slots only ask and show.
class ContextPhotos
{
public:
    static constexpr int Count = 4;
    // A picture file above this size on disk is refused before it is read.
    static constexpr qint64 DefaultMaxFileBytes = 6291456;
    // A picture whose JPEG encoding is larger is refused.
    static constexpr qint64 DefaultMaxJpegBytes = 5242880;
    // Pictures larger than this on either side are never decoded.
    static constexpr int MaxPictureSide = PhonePhoto::MaxSide;
    // Most bytes a photo may have: loading a case reads no more back.
    static constexpr int MaxPhotoBytes = FicheLoad::PhotoInflateLimit;
    static_assert(PhonePhoto::MaxBytes <= MaxPhotoBytes, "a phone photo the link stores must load back");

    // Both may be null (an editor without a case): nothing is then stored.
    ContextPhotos(FicheDocument* document, SQL_tools* sqlTools);

    // index 1 (face) to 4 (retractor 2); an empty array is no photo.
    const QByteArray& photo(int index) const;
    bool isEmpty(int index) const { return photo(index).isEmpty(); }
    bool allEmpty() const;

    // Budget of the four uncompressed photos, in KiB.
    double budgetKiB() const;
    qint64 totalBytes() const;
    // KiB still free (negative once past the budget).
    double budgetLeft() const;
    // The gauge: the used share of the budget in percent, truncated, at most 100.
    int gaugeValue() const;
    // Whether a photo of this many bytes still fits: its whole KiB against
    // what is left.
    bool fitsBudget(qint64 bytes) const;
    // The budget in MiB as the limit message shows it ("10").
    QString budgetMiBText() const;

    // A photo may be added from a file only to a local case never sent.
    bool canAddFromFile() const;
    // The context menu's delete is offered for a case in preparation.
    bool canDelete() const;

    // Sets photo index and writes its column; false when the write failed.
    bool store(int index, const QByteArray& bytes);
    // Empties every photo and writes the four columns in index order.
    bool clearAll();

    // A set of photos from the mobile app: exactly four entries, each empty
    // or a readable picture within the phone photo rule (the link stores no
    // other; a set already on disk may predate it). A set that does not
    // qualify changes nothing and gives Refused (no set of four pictures),
    // TooLarge (bytes) or Oversized (pixels) with the reason in *error;
    // otherwise the four photos are replaced and written, whatever the budget
    // (a failed write is logged).
    enum class SetResult { Taken, Refused, TooLarge, Oversized };
    SetResult receiveSet(const QList<QByteArray>& set, QString* error = nullptr);

    // Decodes photo bytes (a picture of at most MaxPictureSide on each side);
    // a null image otherwise.
    static QImage decode(const QByteArray& bytes);
    // The same, read at most within fit (aspect kept): a large picture is
    // decoded at that size only.
    static QImage decode(const QByteArray& bytes, const QSize& fit);

    // Reading a picture file for a photo slot.
    enum class FileResult { Ok, NotAPicture, TooLarge };
    struct FileLimits {
        qint64 maxFileBytes;
        qint64 maxJpegBytes;
    };
    static constexpr FileLimits DefaultFileLimits { DefaultMaxFileBytes, DefaultMaxJpegBytes };
    // The file's size is checked first, then its dimensions, then it is
    // decoded and encoded as JPEG (default quality) into *jpeg.
    static FileResult readPictureFile(const QString& path, QByteArray* jpeg, const FileLimits& limits);

private:
    QByteArray* slot(int index) const;

    FicheDocument* mDocument = nullptr;
    SQL_tools* mSqlTools = nullptr;
};
