#pragma once

#include "analysis/capture.h"
#include "analysis/resultsnake.h"
#include "analysis/shade_guide.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QVector>

#include "analysis/zoning.h"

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
    QString dossierTeintes; // "./shade_data" or "./shade_data_old"
    QVector<shade_guide> shadeGuides; // in load order
    float matriceAlpha[7][6]; // the last accepted alpha matrix

    static const QString NewShadeFolder; // "./shade_data": guides of newer captures
    // The folder of the guides of a kind of capture: "shade_data" (newer) or
    // "shade_data_old" under the base folder of the settings
    // (KvConfig::Key::ShadeGuideBaseDir), by default the program's own folder.
    // Every reader and the cloud's guide update use this one folder.
    static QString shadeGuideFolder(bool isNewFiche);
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
    // Display colour correction, in place.
    void ApplyCCM(QImage* im);
    // Clears gum pixels in both masks and dark pixels in zoneDetourage (lab in tenths, [x][y]).
    void deleteGenciveAndDarkFromPicture(int*** lab, quint8** zoneDetourage, quint8** zoneGencive);
    // Decodes the spectral block into lambdas (per pixel to a sum of 6000 with the flag) and sets
    // vecteurGencive and carteDistanceGencive. False, with no gum data, when the block is refused.
    bool convertByteArraytoTabs(QByteArray* BArray, QList<quint16**>& lambdas, quint8** maskDent, quint8** maskGencive,
        resultSnake* mSnake, bool normaliseLambdas);
    bool convertByteArraytoTabs(
        QByteArray* BArray, QList<quint16**>& lambdas, quint8** maskDent, quint8** maskGencive, resultSnake* mSnake);
    // The same, decoding the block once for both sets of planes: rawLambdas as decoded, lambdas
    // as the maps use them (normalised with the flag, else a copy of rawLambdas).
    bool convertByteArraytoTabs(QByteArray* BArray, QList<quint16**>& lambdas, QList<quint16**>& rawLambdas,
        quint8** maskDent, quint8** maskGencive, resultSnake* mSnake, bool normaliseLambdas);
    void dilatationFast(quint8 Imagebinary[CaptureSide][CaptureSide], int h, int w, int diam);
    void deleteGradient(QImage* im, quint8** zoneDetourage, int step);
    void fastblur(QImage* img, int radius);
    void RGB2LAB(uint R, uint G, uint B, int* L, int* a, int* b);
    uint calcul_puissance_2v4(uint A);
    uint calcul_racine_cubique(uint A);
    QString reveseString(const QString& text);
    void traitement_decalage_courbe_gencive(int coef, int* vecteurGencive, int* input);

    // ---- Tooth contour ----------------------------------------------------
    // (analysis/image_contour.cpp; masks are 400 x 400 tables, [x][y])
    // Automatic contour search on an outline mask. Waits for any other search
    // and returns a copy of the result.
    resultSnake detectBorderFromPicture(quint8** zonGencive);
    // Tooth mask of a contour: 255 inside and on it. False, with the mask all 0,
    // when the contour has 5 pixels or fewer or the fill failed.
    bool getSnakeMask(quint8** returnpicture, resultSnake* mRSnake);
    // Index of the first contour pixel on a column (haut, bas) or row (gauche,
    // droite) on either side of pivot; 65535 when none.
    ushort findSnakePoint(
        ushort XorY, uint pivot, bool haut, bool bas, bool gauche, bool droite, resultSnake* mResultSnake);
    // Scan-line flood fill; 0, or -1 when it could not be completed.
    int remplissage(quint8** picture, ushort seedX, ushort seedY, uchar newColor, uchar oldColor);
    // The contour shrunk toward its barycentre by the factor value.
    resultSnake reduceResultSnake(resultSnake* originalSnake, float value);
    // The 8008-byte stored form typeContour, and back. Reading checks the
    // form (see contour::unserializeResultSnake); false when it was damaged.
    QByteArray serializeResultSnake(const resultSnake& mResultSnake);
    bool unserializeResultSnake(resultSnake* mResultSnake, QByteArray typeContour);
    // Border pixels of a mask.
    QList<QPoint> getSnakePoints(quint8** mask);

    // ---- Zoning -----------------------------------------------------------
    // Zone maps of a tooth (see analysis/zoning.h); they use none of the object's data.
    zoning::ZoneMap coupeOrientable(quint8** maskDent, resultSnake* mResultSnake, int nbzones, quint8** zoneDetourage);
    zoning::ZoneMap coupe1zonesV2(resultSnake* mRSnake);
    int detectionSensDent(int maxX, int maxY, int minX, int minY, float a,
        const QVector<QPoint>& MedianePerpendiculaire, quint8** zoneDetourage);
    void detectionColier(const zoning::ToothAxis& axis, float a, resultSnake* mResultSnake, quint8** output,
        quint8** zoneDetourage, quint8** maskDent);
    void coupe2zones(const zoning::ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage);
    void coupe3zones(const zoning::ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage);
    void coupe4zones(const zoning::ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage);
    void coupe6zones(const zoning::ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage);
    void coupe9zones(
        resultSnake* mResultSnake, const zoning::ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage);
    bool ReduceZones(quint8** maskZones, int zoomFactor);
    QList<bool> getZonageValide(resultSnake* snake, quint8** mask, quint8** zoneGencive);

    // ---- Zone shade map and legends (analysis/zonemap.h, analysis/legends.h) --
    // The tooth picture with each zone's shade name (nbZones 0 one zone, 2 three
    // bands, 5 nine zones) or every tooth pixel in its shade's colour (6), drawn
    // mirrored. Rewrites carteTeinte (spectral path, and intensity path in mode 6).
    // False, with the plain picture, when a needed zone is empty or an input is missing.
    bool carteTeinteDiscretes(quint8 carteTeinte[][CaptureSide], shade_guide shadeGuide, int nbZones,
        resultSnake* mResultSnake, QImage* imageDent, quint8** snakeMask, quint8** zonGencive, QImage* returnImage,
        QList<quint16**> lambdas, int moyennage, bool isIntensity, int* vecteurGencive, int** carteCoef);
    QImage generationEchelleTeinte(shade_guide shadeGuide);
    QImage generationEchelleTransparent();
    QImage generationEchelleTranslu();

    // ---- Shade and translucency maps, legends, previews --------------------
    // Nearest working entry of the guide; -1 when the guide has no entry.
    int selectBestPoudre(const shade_guide& shadeGuide, ushort lambda1, ushort lambda2, ushort lambda3, ushort lambda4,
        ushort lambda5, ushort lambda6);
    int selectBestPoudreAvance1(
        const shade_guide& shadeGuide, const QVector<int>& lambdas, const QVector<int>& lambdasN);
    int maxValue(const QVector<int>& values);
    // Shade maps of moyennage-sided blocks, every cell written. False, every cell 255 (no shade),
    // when the guide has no entry or the gum vector gives an unusable correction.
    bool getCarteTeinte(
        quint8 maskZone[][CaptureSide], int moyennage, const shade_guide& shadeGuide, const QList<quint16**>& lambdas);
    bool getCarteTeinteIntensity(quint8 maskZone[][CaptureSide], int moyennage, const shade_guide& shadeGuide,
        const QList<quint16**>& lambdas, int* vecteurGencive, int** carteCoef);
    // The same with the planes also normalised (the lambdas of convertByteArraytoTabs with its
    // flag, lambdas being its rawLambdas): the map reads them instead of dividing again.
    bool getCarteTeinteIntensity(quint8 maskZone[][CaptureSide], int moyennage, const shade_guide& shadeGuide,
        const QList<quint16**>& lambdas, const QList<quint16**>& normalised, int* vecteurGencive, int** carteCoef);

    // ---- Translucency (analysis/image_translu.cpp) --------------------------
    // Six-level translucency map of the tooth under mask into outputTrans (400 x 400);
    // seuil in -0.3..0.3 moves the threshold.
    void toIntensity(double seuil, QImage* photoDent, quint8** mask, QImage* outputTrans);
    // transluRef, oriented by inverse (orientation factor 1, -1, 2, -2), warped from
    // snakeDent onto the outline of mask2, written as grey into source.
    void generateCustomTransluMap(
        QImage* source, QImage* transluRef, resultSnake* snakeDent, quint8** mask2, int inverse);

    // ---- Order preview (analysis/image_preview.cpp, analysis/preview.h) -----
    // The tooth idDent (101 and more: minus 100) at requirement level exigence (0 A, 1 B, 2 C),
    // its zones labelled with the shades of the captured tooth, drawn mirrored; with typeTranslu
    // non-zero transluDent is laid into it. The error picture when a zone of the level (on the
    // intensity path also the collar) is empty, the tooth has no template or an input is missing.
    // Rewrites carteTeinte (block 4) and fills numeroZonesDent and numeroTeinteZoneDent.
    QImage buildPreviewImage(uchar idDent, uchar exigence, uchar typeTranslu, shade_guide shadeGuide,
        resultSnake* snake, quint8** mask, quint8** zoneGencive, QImage* transluDent, QList<quint16**> lambdas,
        quint8** numeroZonesDent, quint8** numeroTeinteZoneDent, quint8 carteTeinte[][CaptureSide], int inversion,
        bool isIntensity, int* vecteurGencive, int** carteCoef);
};
