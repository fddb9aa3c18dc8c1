#pragma once

#include "analysis/capture.h"
#include "analysis/colorimetry.h"
#include "analysis/preprocess.h"
#include "analysis/resultsnake.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class image;

// One open case without its window: the case row's values, the analysis
// object, the pictures and the work tables of the capture-to-maps pipeline.
// The case editor (editor/ui/fiche.h) holds one; tests drive it without a
// window. Every table and picture is allocated once, when the document is
// made, and never reallocated, so a pool task may fill them while the window
// waits. Not copyable.
class FicheDocument
{
public:
    FicheDocument();
    ~FicheDocument();
    FicheDocument(const FicheDocument&) = delete;
    FicheDocument& operator=(const FicheDocument&) = delete;

    // Whether the stored spectral block is a whole capture (1,920,000 bytes)
    // whose every row of each of the six planes holds a non-zero value.
    bool isCaptureValid() const;

    // ---- The case row ------------------------------------------------------
    uint idFiche = 0;
    QString nom;
    QString prenom;
    QDateTime date_creation;
    QDateTime date_modif;
    QDateTime dateDeliver; // kept in UTC
    quint8 exigence = 0; // 0, 1, 2 = A, B, C
    uint idCloudUser1 = 0;
    uint idCloudUser2 = 0;
    quint8 productionTooth = 0; // FDI, 0 = none
    QList<int> productionTeeth; // in click order
    QString nom_societe1;
    QString nom_societe2;
    uint idCloudSociete2 = 0;
    uint idCloudFiche = 0;
    QString note_commande;
    quint16 sexe = 0; // 0 not given, 1 "Feminin", 2 "Masculin"
    quint8 send = 0; // 2 keeps the case out of the cloud exchange and the case-file export
    float version = 0;
    QByteArray typeCommande;
    // The patient photos, uncompressed: face, smile, retractor 1, retractor 2.
    QByteArray contexte1;
    QByteArray contexte2;
    QByteArray contexte3;
    QByteArray contexte4;
    quint8 avancement = 0;
    qint8 exigenceTrans = 0;
    QByteArray photo_dent; // Bayer picture, uncompressed
    QByteArray photo_prothese;
    QByteArray carte_dent; // spectral block, uncompressed
    QByteArray matrice_alpha; // first 168 bytes of matrice_calibration
    QByteArray calibrationBlock; // the rest of matrice_calibration
    uint idUser = 0;
    quint8 referenceTooth = 0; // FDI, 0 = none
    uint idCloudSociete = 0;
    quint16 age = 0; // 0 = not given
    QByteArray listeDents;
    QByteArray typeContour;
    QString typeMoignon;
    QString couleurMoignon;
    bool orderNotRequiredFlag = false;
    QString numBonCommande; // the two values of column VARCHAR1
    QString shadeComment;
    bool isIntensityLambdas = false;

    // ---- Analysis state ----------------------------------------------------
    std::unique_ptr<image> mImage; // the case's own analysis object
    colorimetry mColorimetry;
    resultSnake mResultSnake;
    QList<bool> zonageValide; // one zone, three bands, nine zones, multizone
    int nbZones = 0; // 0, 2, 5 or 6
    int orderKind = 0; // 1 removable, 0 fixed
    int teintierIndex = 0; // index into mImage->shadeGuides
    bool measureInInches = false;
    double contextBudgetKiB = 10240.0; // budget of the four photos
    int vecteurGencive[6] = {};

    // ---- Pictures (400 x 400, RGB32) ---------------------------------------
    QImage photoDent; // from the Bayer data
    QImage photoDentCCM; // colour-corrected copy of photoDent
    QImage transluDent; // translucency map of the tooth
    QImage zoneMapImage; // zone shade map
    QImage transluPreviewImage; // translucency picture of the order previews
    QImage commandePreview; // order preview
    QImage commandePreviewCopy; // the preview handed to the printer
    QImage viewPicture; // copy of photoDentCCM used by the picture tools
    QImage echelleTeinte; // shade legend of the current guide
    QImage echelleTranslu; // translucency legend
    QImage echelleVide; // the empty legend, set when a case is shown

    // ---- Work tables, [x][y] -----------------------------------------------
    quint8 carteTeinte[CaptureSide][CaptureSide] = {}; // discrete shade map
    CaptureTable<quint8> maskDent;
    CaptureTable<quint8> zoneDetourage;
    CaptureTable<quint8> zoneGencive;
    CaptureTable<quint8> numeroZonesDent;
    CaptureTable<quint8> numeroTeinteZoneDent;
    LambdaPlanes lambdas; // spectral planes as the maps use them
    LambdaPlanes rawLambdas; // without normalisation (intensity captures)
    preprocess::LabTable lab; // L, a, b per pixel
    CaptureTable<int> carteCoef;
    CaptureTable<int> rawCarteCoef; // made by the first shade-difference measure after a run
    bool rawCarteCoefReady = false;
};
