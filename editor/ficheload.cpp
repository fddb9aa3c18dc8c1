/*
 * Fills a FicheDocument from one database row. Plain values are copied first, then the pictures
 * are inflated, the calibration is split, and the shade guides and alpha matrix are loaded into
 * the document's analysis object. The kind of capture, intensity or older, decides which guide
 * folder is read and whether a calibration is required. Small helpers beside it settle the order
 * document's form and the repair of sender ids.
 */
#include "editor/ficheload.h"

#include "analysis/capture.h"
#include "analysis/image.h"
#include "analysis/shade_guide.h"
#include "editor/fichedocument.h"
#include "store/ficherecord.h"

#include <QDebug>
#include <QDir>

namespace FicheLoad
{

namespace
{
// A photo column as stored (qCompress); no photo when it is empty, or holds
// what qCompress makes of no photo, as an empty slot of a received case does.
QByteArray inflatePhoto(const QByteArray& stored, const char* column, uint idFiche)
{
    QByteArray photo;
    // An empty column is skipped without a message, since a case need not have every photo.
    if (!stored.isEmpty() && !inflateBounded(stored, PhotoInflateLimit, &photo))
        qDebug().noquote() << QStringLiteral("fiche : a stored photo could not be read: %1 of case %2, %3 bytes")
                                  .arg(QLatin1String(column))
                                  .arg(idFiche)
                                  .arg(stored.size());
    return photo;
}
} // namespace

QString shadeGuideFolder(bool isIntensity)
{
    return image::shadeGuideFolder(isIntensity);
}

void readVarchar1(const QString& varchar1, QString* numBonCommande, QString* shadeComment)
{
    const FicheRecord::Varchar1 items = FicheRecord::readVarchar1(varchar1);
    // Each output is written only when its key was found, so the caller's earlier value survives a
    // text that lacks the key.
    if (items.hasNumBonCommande)
        *numBonCommande = items.numBonCommande;
    if (items.hasShadeComment)
        *shadeComment = items.shadeComment;
}

bool orderNotRequired(const QString& numBonCommande, const QString& companyLogin)
{
    return !numBonCommande.isEmpty() && companyLogin.startsWith(QLatin1Char('1'));
}

CloudIdRepair cloudIdRepair(uint avancement, uint caseUser1, uint userCloud, uint caseCompany, uint companyCloud)
{
    CloudIdRepair repair;
    // Once avancement has left 0 both flags stay false, and the stored sender ids are kept
    // whatever account is logged in.
    if (avancement != 0)
        return repair;
    // With a stored id of 5, a logged-in id of 9 sets the flag; a logged-in id of 5 or 0 leaves it
    // false.
    repair.storeUser = userCloud != 0 && caseUser1 != userCloud;
    repair.storeCompany = companyCloud != 0 && caseCompany != companyCloud;
    return repair;
}

Result loadRecord(FicheDocument& doc, const FicheRecord& r)
{
    // Tested before the first assignment, so a missing row leaves the document as it was.
    if (r.isNull())
        return Result::MissingRow;

    doc.idFiche = r.idFiche;
    doc.idCloudFiche = r.idCloudFiche;
    doc.send = quint8(r.send);
    doc.idUser = r.idUser;
    doc.idCloudUser2 = r.idCloudUser2;
    doc.idCloudUser1 = r.idCloudUser1;
    doc.nom_societe1 = r.nom_societe1;
    doc.nom_societe2 = r.nom_societe2;
    doc.idCloudSociete = r.idCloudSociete;
    doc.idCloudSociete2 = r.idCloudSociete2;
    doc.date_creation = r.date_creation;
    // Changes only the time spec: a stored 10:00 stays 10:00 and is read as UTC from here on, with
    // no conversion of the clock time.
    doc.date_creation.setTimeSpec(Qt::UTC);
    doc.date_modif = r.date_modif;
    doc.dateDeliver = r.dateDeliver;
    doc.nom = r.nom;
    doc.prenom = r.prenom;
    doc.avancement = quint8(r.avancement);
    doc.referenceTooth = quint8(r.referenceTooth());
    doc.productionTooth = quint8(r.productionTooth());
    doc.exigence = quint8(r.exigence);
    doc.exigenceTrans = qint8(r.exigenceTrans);
    doc.note_commande = r.note_commande;
    doc.sexe = quint16(r.sexe());
    doc.age = quint16(r.age());
    doc.listeDents = r.listeDents;
    doc.typeContour = r.typeContour;
    doc.typeMoignon = r.typeMoignon;
    doc.couleurMoignon = r.couleurMoignon;
    // A refused column ends as an empty array, which the pipeline later turns into a black
    // picture.
    if (!uncompressPhotoDent(r.photo_dent, &doc.photo_dent))
        doc.photo_dent.clear();
    doc.photo_prothese = inflatePhoto(r.photo_prothese, "photo_prothese", r.idFiche);
    // Emptied on failure, so that isCaptureValid() rejects the block by its size.
    if (!uncompressCarteDent(r.carte_dent, &doc.carte_dent))
        doc.carte_dent.clear();
    doc.contexte1 = inflatePhoto(r.contexte1, "contexte1", r.idFiche);
    doc.contexte2 = inflatePhoto(r.contexte2, "contexte2", r.idFiche);
    doc.contexte3 = inflatePhoto(r.contexte3, "contexte3", r.idFiche);
    doc.contexte4 = inflatePhoto(r.contexte4, "contexte4", r.idFiche);
    doc.typeCommande = r.typeCommande;
    doc.version = r.version;
    doc.isIntensityLambdas = r.isIntensityLambdas == 1;

    // The column holds two blocks back to back: a column of 220 bytes gives 168 for the alpha
    // matrix and 52 for the colorimetric block. A shorter column leaves the second part empty.
    doc.matrice_alpha = r.matrice_calibration.left(AlphaMatrixBytes);
    doc.calibrationBlock = r.matrice_calibration.mid(AlphaMatrixBytes);
    // isIntensityLambdas must already be set here, as it decides whether the second block is
    // needed, which guide folder is read and how the alpha matrix is loaded.
    if (doc.isIntensityLambdas) {
        if (!doc.mColorimetry.loadCalibration(doc.calibrationBlock))
            return Result::CalibrationRefused;
    } else {
        // The older kind of capture does not load this block, so the document keeps none of it.
        doc.calibrationBlock.clear();
    }

    doc.mImage->shadeGuides = loadShadeGuideFolder(shadeGuideFolder(doc.isIntensityLambdas), doc.isIntensityLambdas);
    doc.mImage->dossierTeintes = shadeGuideFolder(doc.isIntensityLambdas);
    qDebug() << "nb shade guides loaded = " << doc.mImage->shadeGuides.size();
    // Returning here leaves the order number, shade comment, alpha matrix and production teeth
    // unread, as they come after the guides.
    if (doc.mImage->shadeGuides.isEmpty())
        return Result::NoShadeGuide;

    // If the same document is loaded again, a key absent from this row leaves the previous order
    // number or comment in place.
    readVarchar1(r.VARCHAR1, &doc.numBonCommande, &doc.shadeComment);
    doc.mImage->loadAlphaMatrix(doc.matrice_alpha, doc.isIntensityLambdas);
    // Derived from the raw listeDents bytes copied above, which the document keeps as well.
    doc.productionTeeth = FicheRecord::decodeListeDents(doc.listeDents);
    return Result::Loaded;
}

} // namespace FicheLoad
