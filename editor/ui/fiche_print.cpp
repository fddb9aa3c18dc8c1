// What the order documents print of the open case: read-only members that
// gather the case's values, pictures and the two parties' addresses.
#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "analysis/image.h"
#include "editor/fichedocument.h"
#include "editor/ficheorder.h"
#include "editor/ficheprintdata.h"
#include "editor/ficheshow.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
const QRgb OutlineColour = qRgb(70, 70, 70);
// The zone maps the order documents print, in their order.
constexpr int PrintedZoneModes[4] = { 0, 2, 5, 6 };

// Gives a reference into the document's guide list, or to one shared empty guide when the index is
// negative or past the end: with 3 guides, index 3 gives the empty one. The reference into the
// list holds only while that list stays unchanged, so zoneMapsPainter copies the guide.
const shade_guide& chosenGuide(const FicheDocument& doc)
{
    // Static, because the reference returned must outlive this call.
    static const shade_guide none;
    const QVector<shade_guide>& guides = doc.mImage->shadeGuides;
    return doc.teintierIndex >= 0 && doc.teintierIndex < guides.size() ? guides.at(doc.teintierIndex) : none;
}

// One zone map drawn by the analysis from the case's photo and from copies
// of its tables, which the analysis rewrites.
QImage drawZoneMap(image* analysis, QImage corrected, const shade_guide& guide, FicheOrder::TableCopies& copies,
    int nbZones, int average, bool intensityLambdas, const resultSnake& contour)
{
    // The correction gets the by-value parameter: zoneMapsPainter passes one image for all four
    // maps, and each map must start from the uncorrected photo.
    analysis->ApplyCCM(&corrected);
    QImage map;
    analysis->carteTeinteDiscretes(copies.shades.get(), guide, nbZones, &copies.contour, &corrected,
        copies.toothMask.rows(), copies.gum.rows(), &map, copies.planes.list(), average, intensityLambdas,
        copies.gumVector, copies.coefficients.rows());
    // Mode 6 is printed without the outline, and a null map has no pixels to set.
    if (nbZones != 6 && !map.isNull()) {
        for (int i = 0; i < contour.count; ++i) {
            const int x = contour.points[i].x;
            const int y = contour.points[i].y;
            if (map.valid(x, y))
                map.setPixel(x, y, OutlineColour);
        }
    }
    // Mirrored only after the outline is drawn, since the contour points are in unmirrored
    // coordinates: on a map 100 pixels wide, a point at x = 10 ends at x = 89.
    return map.mirrored(true, false);
}
} // namespace

// The sex and age come from the widgets, not from the document, so this must run on the GUI
// thread. An index outside the guide list gives an empty guide name.
OrderAddressLines fiche::orderAddressLines() const
{
    const FicheDocument& doc = *mDocument;
    const QVector<shade_guide>& guides = doc.mImage->shadeGuides;
    const QString guideName
        = doc.teintierIndex >= 0 && doc.teintierIndex < guides.size() ? guides.at(doc.teintierIndex).nom : QString();
    return FichePrintData::addressLines(
        mSqlTools, mSociete, doc, guideName, ui->comboSexe->currentText(), ui->comboAge->text());
}

bool fiche::orderNotRequired() const
{
    return mDocument->orderNotRequiredFlag;
}

QString fiche::commandeKindLabel() const
{
    return FichePrintData::commandeKindLabel(mDocument->orderKind);
}

int fiche::commandeKind() const
{
    return mDocument->orderKind;
}

QByteArray fiche::typeCommandeBytes() const
{
    return mDocument->typeCommande;
}

QString fiche::shadeCommentText() const
{
    return mDocument->shadeComment;
}

// False without a database connection or a company.
bool fiche::usesUsToothChart() const
{
    return mSqlTools && mSociete && mSqlTools->isTeethNumberChartUS(mSociete->idCloud);
}

QString fiche::getNumBonCommande() const
{
    return mDocument->numBonCommande;
}

QImage fiche::commandePreviewImage() const
{
    return mDocument->commandePreviewCopy;
}

// Draws a single map at once in the calling thread, from fresh table copies and with the same
// settings as zoneMapsPainter.
QImage fiche::printZoneMap(int nbZones) const
{
    const FicheDocument& doc = *mDocument;
    FicheOrder::TableCopies copies(doc);
    return drawZoneMap(doc.mImage.get(), doc.photoDent.convertToFormat(QImage::Format_RGB32), chosenGuide(doc), copies,
        nbZones, ui->dialAvgMultizone->value() * 2, doc.isIntensityLambdas, doc.mResultSnake);
}

// Reads the dial and copies the document's values now, on the caller's thread, so that the
// returned function touches no widget and can run elsewhere. Its table copies are rewritten by the
// drawing and shared between copies of the function, so each call here serves one run.
std::function<void(OrderPrintData&, const std::atomic<bool>&)> fiche::zoneMapsPainter() const
{
    const FicheDocument& doc = *mDocument;
    // Not a copy: the document's image must outlive every run of the returned function.
    image* analysis = doc.mImage.get();
    const QImage corrected = doc.photoDent.convertToFormat(QImage::Format_RGB32);
    const shade_guide guide = chosenGuide(doc);
    const int average = ui->dialAvgMultizone->value() * 2;
    const bool intensityLambdas = doc.isIntensityLambdas;
    const auto contour = std::make_shared<resultSnake>(doc.mResultSnake);
    // A std::function needs a copyable closure, which unique_ptr captures would prevent; the
    // shared_ptr around the vector keeps it copyable.
    auto copies = std::make_shared<std::vector<std::unique_ptr<FicheOrder::TableCopies>>>();
    for (int i = 0; i < 4; ++i)
        copies->push_back(std::make_unique<FicheOrder::TableCopies>(doc));
    // The stop flag is read only before each map: one under way runs to its end, and the maps
    // after it keep what data already held.
    return [=](OrderPrintData& data, const std::atomic<bool>& stop) {
        for (int i = 0; i < 4 && !stop; ++i)
            data.zoneMaps[i] = drawZoneMap(analysis, corrected, guide, *copies->at(size_t(i)), PrintedZoneModes[i],
                average, intensityLambdas, *contour);
    };
}

// Without zone maps, data.zoneMaps is left untouched, for the caller to fill through
// zoneMapsPainter.
OrderPrintData fiche::orderPrintData(bool withZoneMaps) const
{
    const FicheDocument& doc = *mDocument;
    OrderPrintData data;
    data.address = orderAddressLines();
    data.idFiche = doc.idFiche;
    data.prenom = doc.prenom;
    data.nom = doc.nom;
    data.sexe = doc.sexe;
    data.dateDeliver = doc.dateDeliver;
    data.orderNotRequired = orderNotRequired();
    data.productionTooth = doc.productionTooth;
    data.productionTeeth = doc.productionTeeth;
    data.commandeKindLabel = commandeKindLabel();
    data.typeCommande = typeCommandeBytes();
    data.usToothChart = usesUsToothChart();
    data.note = doc.note_commande;
    data.preview = commandePreviewImage();

    data.echelleTranslu = doc.echelleTranslu.isNull() ? doc.mImage->generationEchelleTranslu() : doc.echelleTranslu;
    // Without a translucency picture, transluMap keeps its default value.
    if (!doc.transluDent.isNull()) {
        QImage outlined = doc.transluDent.convertToFormat(QImage::Format_RGB32);
        for (int i = 0; i < doc.mResultSnake.count; ++i)
            if (outlined.valid(doc.mResultSnake.points[i].x, doc.mResultSnake.points[i].y))
                outlined.setPixel(doc.mResultSnake.points[i].x, doc.mResultSnake.points[i].y, qRgb(0, 0, 0));
        for (int k = 0; k < outlined.width() && k < outlined.height(); ++k) {
            outlined.setPixel(k, 0, qRgb(0, 0, 0));
            outlined.setPixel(0, k, qRgb(0, 0, 0));
            outlined.setPixel(k, outlined.height() - 1, qRgb(0, 0, 0));
            outlined.setPixel(outlined.width() - 1, k, qRgb(0, 0, 0));
        }
        data.transluMap = outlined.mirrored(true, false);
    }
    data.toothPicture = doc.photoDentCCM.mirrored(true, false);
    // The temporary flag lives until the call returns and nothing sets it, so all four maps are
    // drawn here before going on.
    if (withZoneMaps)
        zoneMapsPainter()(data, std::atomic<bool>(false));
    data.echelleTeinte = doc.echelleTeinte;
    data.shadeComment = shadeCommentText();
    data.photos[0] = doc.contexte1;
    data.photos[1] = doc.contexte2;
    data.photos[2] = doc.contexte3;
    data.photos[3] = doc.contexte4;

    data.laboratory = mSociete && FicheShow::isLaboratory(mSociete->login);
    data.userCloudId = mUtilisateur ? mUtilisateur->idCloud : 0;
    // The archive's folder: the company's stored name, never a cloud read,
    // so that one practice's archives stay in one folder.
    data.nomSociete1 = doc.nom_societe1;
    return data;
}
