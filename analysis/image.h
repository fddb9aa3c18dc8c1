#ifndef ANALYSIS_IMAGE_H
#define ANALYSIS_IMAGE_H

#include "analysis/capture.h"
#include "analysis/shade_guide.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVector>

// The analysis object of one case: the per-capture state shared by the analysis
// steps, and every step as a public slot. No lock: one thread at a time.
// It holds a 400 x 400 int map inline; short-lived owners may prefer the heap.
class image : public QObject
{
    Q_OBJECT

public:
    image();
    ~image() override;

    // ---- Per-capture state ------------------------------------------------
    static constexpr int CorrectionLength = 141; // distances 0..140 from the gum side

    // Correction factor in thousandths per plane, indexed by the distance from the gum side.
    QVector<int> courbesCorrection[PlaneCount];
    // Mean gum spectrum of the last converted capture (six values), or empty.
    QVector<int> vecteurGencive;
    // Distance of each tooth pixel from the gum side, [x][y]; 0 outside the tooth.
    int carteDistanceGencive[CaptureSide][CaptureSide];

    // ---- Shade guides and camera matrix -----------------------------------
    QString dossierTeintes;          // "./shade_data" or "./shade_data_old"
    QVector<shade_guide> shadeGuides; // in load order
    float matriceAlpha[7][6];         // the last accepted alpha matrix

    static const QString NewShadeFolder; // "./shade_data": guides of newer captures
    static const QString OldShadeFolder; // "./shade_data_old"

public slots:
    // ---- Shade guides -----------------------------------------------------
    void chargementTeintes(bool isNewFiche);
    void chargementTeintes();
    // Takes the 168-byte alpha matrix and calibrates every loaded guide with it.
    bool loadAlphaMatrix(QByteArray matrice_alpha, bool isIntensity);

    // ---- Capture decoding -------------------------------------------------
    // A new 400 x 400 RGB32 picture owned by the caller, or nullptr when the
    // array is not a 320,000-byte Bayer picture.
    QImage* getPicturefromBayer(QByteArray* pictureArray);

    // ---- Pre-processing ---------------------------------------------------

    // ---- Tooth contour ----------------------------------------------------

    // ---- Zoning -----------------------------------------------------------

    // ---- Shade and translucency maps, legends, previews --------------------
};

#endif
