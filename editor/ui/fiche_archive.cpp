// The case's archive copy, which a ship, a finish or an archiving writes
// first, and the order documents of the validation, the exports and the
// mail: the order's pages and the patient's photos painted into a PDF take
// seconds, so they are painted on the pool from a copy of the case's print
// data while the window answers.

#include "editor/ui/fiche.h"

#include "dispatch/ui/printer.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

std::shared_ptr<ArchiveCopy> fiche::paintHeldArchiveAnswering(bool* abandoned)
{
    const OpenFrames::Scope frame(mFrames);
    *abandoned = false;
    if (!mPrinter)
        return nullptr;
    // The zone maps are drawn on the pool too: this editor, whose analysis
    // they read, stays until the painting has ended, abandoned or not.
    const auto copy = std::make_shared<ArchiveCopy>(*mPrinter, orderPrintData(false), zoneMapsPainter());
    copy->holdForStep();
    if (ArchiveCopy::paintAnswering(copy, &mFrames, abandoned).isEmpty())
        return nullptr;
    return copy;
}

QString fiche::writeArchiveAnswering(bool* abandoned)
{
    const OpenFrames::Scope frame(mFrames);
    *abandoned = false;
    if (!mPrinter)
        return QString();
    const auto copy = std::make_shared<ArchiveCopy>(*mPrinter, orderPrintData(false), zoneMapsPainter());
    const QString written = ArchiveCopy::paintAnswering(copy, &mFrames, abandoned);
    if (!written.isEmpty())
        emit buildArchiveListe(QString());
    return written;
}

bool fiche::writeDocumentAnswering(const QString& path, bool sendName, bool withPhotos, bool* abandoned)
{
    const OpenFrames::Scope frame(mFrames);
    *abandoned = false;
    const auto copy
        = std::make_shared<ArchiveCopy>(orderPrintData(false), path, sendName, withPhotos, zoneMapsPainter());
    return !ArchiveCopy::paintAnswering(copy, &mFrames, abandoned).isEmpty();
}

QByteArray fiche::mailDocumentAnswering(bool sendName, bool withPhotos, bool* abandoned)
{
    const OpenFrames::Scope frame(mFrames);
    QTemporaryDir folder;
    QByteArray pdf;
    if (folder.isValid()
        && writeDocumentAnswering(folder.filePath(QStringLiteral("commande.pdf")), sendName, withPhotos, abandoned)) {
        QFile file(folder.filePath(QStringLiteral("commande.pdf")));
        if (file.open(QIODevice::ReadOnly))
            pdf = file.readAll();
    }
    mMailDocumentAbandoned = *abandoned;
    return pdf.startsWith("%PDF-") ? pdf : QByteArray();
}
