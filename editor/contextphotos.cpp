/*
 * Keeps the four patient photos of a case in the document and mirrors each change to the database.
 * Access goes through slot(), which points straight into the document's fields, so totals, gauge
 * and free budget are recomputed from the live bytes on each call. Pictures from outside pass
 * readPictureFile() or receiveSet(), which check size and readability. store() itself checks
 * neither budget nor permission, so those questions have to be asked before it.
 */
#include "editor/contextphotos.h"

#include "editor/fichedocument.h"
#include "store/sql_tools.h"

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace
{

const QByteArray& emptyPhoto()
{
    static const QByteArray none;
    return none;
}

bool sizeAllowed(const QSize& size)
{
    // An unknown size is left to the decoder, which then has the whole data.
    if (!size.isValid())
        return true;
    return size.width() <= ContextPhotos::MaxPictureSide && size.height() <= ContextPhotos::MaxPictureSide;
}

// The stated size is tested before decoding, so an oversized picture costs no pixel memory; the
// decoded size is tested again because a format may state none beforehand.
QImage readChecked(QImageReader& reader)
{
    if (!sizeAllowed(reader.size()))
        return QImage();
    QImage picture;
    if (!reader.read(&picture))
        return QImage();
    if (!sizeAllowed(picture.size()))
        return QImage();
    return picture;
}

} // namespace

ContextPhotos::ContextPhotos(FicheDocument* document, SQL_tools* sqlTools)
    : mDocument(document)
    , mSqlTools(sqlTools)
{
}

QByteArray* ContextPhotos::slot(int index) const
{
    if (!mDocument)
        return nullptr;
    switch (index) {
    case 1:
        return &mDocument->contexte1;
    case 2:
        return &mDocument->contexte2;
    case 3:
        return &mDocument->contexte3;
    case 4:
        return &mDocument->contexte4;
    default:
        return nullptr;
    }
}

const QByteArray& ContextPhotos::photo(int index) const
{
    const QByteArray* bytes = slot(index);
    return bytes ? *bytes : emptyPhoto();
}

bool ContextPhotos::allEmpty() const
{
    for (int i = 1; i <= Count; ++i)
        if (!isEmpty(i))
            return false;
    return true;
}

double ContextPhotos::budgetKiB() const
{
    return mDocument ? mDocument->contextBudgetKiB : 10240.0;
}

qint64 ContextPhotos::totalBytes() const
{
    qint64 total = 0;
    for (int i = 1; i <= Count; ++i)
        total += photo(i).size();
    return total;
}

double ContextPhotos::budgetLeft() const
{
    return budgetKiB() - double(totalBytes()) / 1024.0;
}

int ContextPhotos::gaugeValue() const
{
    const double percent = double(totalBytes()) / 1024.0 / budgetKiB() * 100.0;
    // Past the budget the gauge stays full instead of keeping a stale value.
    return std::min(100, int(percent));
}

bool ContextPhotos::fitsBudget(qint64 bytes) const
{
    // Integer division drops the part KiB: with 2.0 KiB left, 3071 bytes count as 2 and fit, 3072
    // count as 3 and do not.
    return !(double(bytes / 1024) > budgetLeft());
}

QString ContextPhotos::budgetMiBText() const
{
    // Format g drops trailing zeros: 10240 KiB gives 10, 10752 KiB gives 10.5.
    return QString::number(budgetKiB() / 1024.0, 'g');
}

bool ContextPhotos::canAddFromFile() const
{
    return mDocument && mDocument->avancement == 0 && mDocument->send == 0 && mDocument->idCloudFiche == 0;
}

bool ContextPhotos::canDelete() const
{
    return mDocument && mDocument->avancement == 0;
}

// For a valid index the document takes the new bytes before the database is tried, so false can
// also mean that only the column was not written.
bool ContextPhotos::store(int index, const QByteArray& bytes)
{
    QByteArray* target = slot(index);
    if (!target)
        return false;
    *target = bytes;
    if (!mSqlTools)
        return false;
    // An emptied photo is stored as an empty column.
    return mSqlTools->setFicheContexte(mDocument->idFiche, bytes.isEmpty() ? QByteArray() : qCompress(bytes, 9), index);
}

bool ContextPhotos::clearAll()
{
    bool stored = true;
    // store() stands left of && so that one failed write does not skip the remaining photos.
    for (int i = 1; i <= Count; ++i)
        stored = store(i, QByteArray()) && stored;
    return stored;
}

// Works in passes: count, byte sizes, then pixels and readability, and only after all entries
// passed does it call store(). A bad fourth entry thus leaves the first three photos as they were.
ContextPhotos::SetResult ContextPhotos::receiveSet(const QList<QByteArray>& set, QString* error)
{
    const auto refuse = [error](SetResult result, const QString& why) {
        qDebug().noquote() << QStringLiteral("fiche : photo set refused: %1").arg(why);
        if (error)
            *error = why;
        return result;
    };
    if (set.size() != Count)
        return refuse(SetResult::Refused, QStringLiteral("%1 entries instead of %2").arg(set.size()).arg(Count));
    for (int i = 0; i < Count; ++i)
        if (!PhonePhoto::bytesAllowed(set.at(i).size()))
            return refuse(SetResult::TooLarge,
                QStringLiteral("entry %1 has %2 bytes, above %3")
                    .arg(i + 1)
                    .arg(set.at(i).size())
                    .arg(PhonePhoto::MaxBytes));
    for (int i = 0; i < Count; ++i) {
        if (set.at(i).isEmpty())
            continue;
        QBuffer buffer;
        buffer.setData(set.at(i));
        buffer.open(QIODevice::ReadOnly);
        // Read ahead of decode(), whose null image could not tell too many pixels from unreadable
        // data; an unknown size goes on to decode().
        const QSize stated = QImageReader(&buffer).size();
        if (stated.isValid() && !PhonePhoto::sizeAllowed(stated))
            return refuse(SetResult::Oversized,
                QStringLiteral("entry %1 is %2 x %3 pixels").arg(i + 1).arg(stated.width()).arg(stated.height()));
        if (decode(set.at(i)).isNull())
            return refuse(SetResult::Refused, QStringLiteral("entry %1 is no picture").arg(i + 1));
    }
    for (int i = 0; i < Count; ++i)
        if (!store(i + 1, set.at(i)))
            qDebug().noquote() << QStringLiteral("fiche : photo %1 of the set could not be stored").arg(i + 1);
    return SetResult::Taken;
}

QImage ContextPhotos::decode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readChecked(reader);
}

QImage ContextPhotos::decode(const QByteArray& bytes, const QSize& fit)
{
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Only shrinks: 1600 x 1200 for a fit of 400 x 400 is scaled to 400 x 300, while a smaller
    // picture keeps its size.
    if (size.isValid() && !fit.isEmpty() && (size.width() > fit.width() || size.height() > fit.height()))
        reader.setScaledSize(size.scaled(fit, Qt::KeepAspectRatio));
    // Tests the stated size, not the scaled one, so a small fit does not admit an oversized
    // picture.
    if (!sizeAllowed(size))
        return QImage();
    QImage picture;
    if (!reader.read(&picture))
        return QImage();
    return picture;
}

ContextPhotos::FileResult ContextPhotos::readPictureFile(
    const QString& path, QByteArray* jpeg, const FileLimits& limits)
{
    jpeg->clear();
    const QFileInfo info(path);
    if (!info.isFile())
        return FileResult::NotAPicture;
    if (info.size() > limits.maxFileBytes)
        return FileResult::TooLarge;

    QImageReader reader(path);
    // readChecked() repeats this test but returns a null image, which would come out as
    // NotAPicture instead of TooLarge.
    if (!sizeAllowed(reader.size()))
        return FileResult::TooLarge;
    const QImage picture = readChecked(reader);
    if (picture.isNull())
        return FileResult::NotAPicture;

    // Encoded into a local array so that *jpeg, cleared at the start, stays empty unless the
    // result is Ok.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPG"))
        return FileResult::NotAPicture;
    if (encoded.size() > limits.maxJpegBytes)
        return FileResult::TooLarge;
    *jpeg = encoded;
    return FileResult::Ok;
}
