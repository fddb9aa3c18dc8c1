// The case's archive copy, which a ship, a finish or an archiving writes
// first: the order's pages and the patient's photos painted into a PDF take
// seconds, so they are painted on the pool from a copy of the case's print
// data while the window answers.

#include "editor/ui/fiche.h"

#include "dispatch/ui/printer.h"

#include <memory>

QString fiche::writeArchiveAnswering(bool* abandoned)
{
    const OpenFrames::Scope frame(mFrames);
    *abandoned = false;
    if (!mPrinter)
        return QString();
    // The zone maps are drawn on the pool too: this editor, whose analysis
    // they read, stays until the painting has ended, abandoned or not.
    const auto copy = std::make_shared<ArchiveCopy>(*mPrinter, orderPrintData(false), zoneMapsPainter());
    const QString written = ArchiveCopy::paintAnswering(copy, &mFrames, abandoned);
    if (!written.isEmpty())
        emit buildArchiveListe(QString());
    return written;
}
