// SQL_tools: the comparison's two case loaders (declared with SQL_tools).

#include "compare/fileinfo.h"

#include "analysis/capture.h"
#include "analysis/contour.h"
#include "analysis/image.h"
#include "analysis/preprocess.h"
#include "core/logtext.h"
#include "store/ficherecord.h"
#include "store/sql_tools.h"
#include "store/sql_tools_files_p.h"

#include <QDebug>

using namespace kvfiles;

namespace
{

// A stored contour needs more points than this to make a tooth mask.
constexpr int MinContourPoints = 100;

// Deletes the temporary row of a case-file load on every path.
class TemporaryRow
{
public:
    // The runner is kept by reference, so it has to outlive this object; an id of 0 stands for no
    // row and makes the destructor do nothing.
    TemporaryRow(const StatementRunner& db, uint id)
        : m_db(db)
        , m_id(id)
    {
    }
    ~TemporaryRow()
    {
        // A destructor has no caller to report to, so a failed delete is only logged with the id
        // of the row left behind.
        if (m_id != 0
            && !m_db.exec(
                QStringLiteral("DELETE FROM fiche WHERE idFiche = :idFiche"), { { QStringLiteral(":idFiche"), m_id } }))
            qWarning() << "Comparator : temporary case" << m_id << "could not be deleted";
    }
    // A copy would delete the same row a second time.
    TemporaryRow(const TemporaryRow&) = delete;
    TemporaryRow& operator=(const TemporaryRow&) = delete;

private:
    const StatementRunner& m_db;
    uint m_id;
};

} // namespace

// Fills the tables of file from one stored case. The caller must have allocated them, and must go
// by the return value: a failure in the later steps leaves file partly filled.
bool SQL_tools::loadComparatorFiche(uint idFiche, FileInfoStruct& file, QVector<shade_guide> guides)
{
    // Cleared first, so a record reused after an early refusal does not keep the id of its former
    // case.
    file.idFiche = FileInfoStruct::NoFiche;
    if (idFiche == FileInfoStruct::NoFiche)
        return false;
    FileInfoTables* tables = file.tables();
    if (!tables) {
        qWarning() << "Comparator : record not prepared for case" << idFiche;
        return false;
    }

    const FicheRecord row = getFicheById(idFiche);
    if (row.isNull()) {
        qDebug() << "Comparator : no case" << idFiche;
        return false;
    }
    // Cases whose isIntensityLambdas is not 1 are refused without a message.
    if (row.isIntensityLambdas != 1)
        return false;

    file.idFiche = row.idFiche;
    file.date = row.date_creation.date();
    file.tooth = int(row.referenceTooth());
    file.nom = row.nom;
    file.prenom = row.prenom;

    // Every stored size is checked before anything is computed from it.
    QByteArray carte;
    QByteArray photo;
    if (!uncompressCarteDent(row.carte_dent, &carte) || !uncompressPhotoDent(row.photo_dent, &photo)) {
        qWarning() << "Comparator : case" << idFiche << "has a damaged picture or spectral block";
        return false;
    }
    QByteArray alpha;
    QByteArray calibration;
    // The stored matrix holds two parts, the alpha matrix and the calibration; the second must
    // have exactly CalibrationBlockBytes bytes.
    if (!splitCalibration(row.matrice_calibration, &alpha, &calibration)
        || calibration.size() != CalibrationBlockBytes) {
        qWarning() << "Comparator : case" << idFiche << "has a calibration of" << row.matrice_calibration.size()
                   << "bytes";
        return false;
    }

    image* analysis = tables->analysis.get();
    // The picture returned is owned here, and the processing below works on it directly.
    std::unique_ptr<QImage> working(analysis->getPicturefromBayer(&photo));
    if (!working)
        return false;
    // The shown picture is a mirrored copy taken before the blur, so neither the blur nor the
    // gradient step touches it, and the colour correction stays out of the masks.
    file.picture = working->mirrored(true, false);
    analysis->ApplyCCM(&file.picture);
    file.matriceAlpha = alpha;
    file.calibration = calibration;

    resultSnake snake;
    CaptureTable<quint8> zoneDetourage;
    CaptureTable<quint8> zoneGencive;
    CaptureTable<quint8> maskDent;
    // Both zone tables start at 255 throughout before the analysis steps receive them.
    zoneDetourage.fill(255);
    zoneGencive.fill(255);
    {
        // The block ends the Lab table's life as soon as the gum zone is worked out. The table is
        // read from the picture after the blur and the gradient step, so their order matters.
        preprocess::LabTable lab;
        analysis->fastblur(working.get(), 3);
        analysis->deleteGradient(working.get(), zoneDetourage.rows(), 22);
        preprocess::labTableFromPicture(*working, lab.get());
        analysis->deleteGenciveAndDarkFromPicture(lab.get(), zoneDetourage.rows(), zoneGencive.rows());
    }
    working.reset();

    if (!row.typeContour.isEmpty()) {
        // A damaged form keeps the pixels it still holds; too few of them give no tooth below.
        if (!analysis->unserializeResultSnake(&snake, row.typeContour))
            qWarning() << "Comparator : case" << idFiche << "has a damaged stored contour";
    } else {
        // Without a stored contour one is detected from the zone table prepared above.
        snake = analysis->detectBorderFromPicture(zoneDetourage.rows());
    }
    // The limit itself is not enough: 100 points give an empty mask, 101 give a tooth mask.
    if (snake.count > MinContourPoints) {
        analysis->getSnakeMask(maskDent.rows(), &snake);
    } else {
        maskDent.fill(0);
        // The count follows the empty mask, so the conversion below does not get a contour without
        // a tooth.
        snake.count = 0;
    }

    // These lists hold row pointers into the record's own tables: what is decoded through them
    // lands in file without a copy back.
    QList<quint16**> lambdas = tables->lambdas.list();
    QList<quint16**> normalised = tables->lambdasNormalised.list();
    if (!decodeLambdas(&carte, lambdas)
        || !analysis->convertByteArraytoTabs(&carte, normalised, maskDent.rows(), zoneGencive.rows(), &snake, true))
        return false;
    // The gum vector comes from the normalised planes and must be ready first, as both coefficient
    // maps take it; the raw map differs only in the planes it is given.
    computeVecteurGencive(tables->vecteurGencive, &normalised, zoneGencive.rows());
    computeCarteCoef(maskDent.rows(), tables->vecteurGencive, &normalised, tables->carteCoef.rows());
    computeCarteCoef(maskDent.rows(), tables->vecteurGencive, &lambdas, tables->carteCoefRaw.rows());

    // Each case keeps the guides in its own analysis object, where the dialog looks them up.
    analysis->shadeGuides = guides;
    analysis->loadAlphaMatrix(file.matriceAlpha, true);
    return true;
}

// Loads a case file by way of a temporary row, so that a file and a stored case pass through the
// same checks and calculations in loadComparatorFiche.
bool SQL_tools::loadComparatorFicheFromFile(QString path, FileInfoStruct& file, QVector<shade_guide> guides)
{
    file.idFiche = FileInfoStruct::NoFiche;
    StatementRunner db(this, StatementRunner::Local, QStringLiteral("compare-file"));
    const FileSession session(db);
    if (!session.isSet())
        return false;

    // The whole file is checked before a row is written.
    const FileLines lines(db, path, ficheColumns().size());
    // A file with no line or with several is refused, since one comparison record holds one case.
    if (lines.status() != FileLines::Loaded || lines.lineCount() != 1) {
        qWarning().noquote() << "Comparator : case file" << logExcerpt(path, MaxLoggedTextChars) << "refused: status"
                             << lines.status() << "," << lines.lineCount() << "lines";
        return false;
    }
    bool ran = false;
    const SqlRows checks = db.select(
        QStringLiteral("SELECT %1, %2 FROM %3")
            .arg(decrypted(fieldOf(ficheColumns(), QStringLiteral("version")), Back::Decimal),
                decrypted(fieldOf(ficheColumns(), QStringLiteral("carte_dent")), Back::Binary), FileLines::Table),
        {}, &ran);
    if (!ran || checks.isEmpty())
        return false;
    // Both checks read the decrypted values from the line table, so a refusal here leaves nothing
    // to delete from fiche.
    if (!spectralBlockSound(checks.first().value(1).toByteArray())
        || newerMajorVersion(checks.first().value(0).toDouble(), getVersion())) {
        qWarning().noquote() << "Comparator : case file" << logExcerpt(path, MaxLoggedTextChars)
                             << "refused: damaged block or newer version";
        return false;
    }

    // The temporary row belongs to nobody.
    const uint id = db.insert(
        insertFromLines(QStringLiteral("fiche"), ficheColumns(),
            { { QStringLiteral("idFiche"), QStringLiteral("NULL") }, { QStringLiteral("idUser"), QStringLiteral("0") },
                { QStringLiteral("idCloudUser1"), QStringLiteral("0") },
                { QStringLiteral("idCloudSociete"), QStringLiteral("0") },
                { QStringLiteral("avancement"), QStringLiteral("0") } }),
        {});
    if (id == 0)
        return false;
    // Declared after db and session, so it is destroyed before them and its DELETE still has both.
    // It runs once the load has returned: file.idFiche then names a row that is gone and cannot be
    // used to read the case again.
    const TemporaryRow temporary(db, id);
    return loadComparatorFiche(id, file, guides);
}
