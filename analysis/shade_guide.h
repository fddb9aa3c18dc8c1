#pragma once

#include <QDate>
#include <QRgb>
#include <QString>
#include <QVector>

// One shade of a guide.
class poudre
{
public:
    QString nom;
    float labL = 0.f;
    float labA = 0.f;
    float labB = 0.f;
    int lambdasN[6] = {}; // matching set (normalised to 6000 with the flag, calibrated in working entries)
    int lambdas[6] = {}; // raw set, kept only with the flag
    int poids = 0; // weight in thousandths
};

// One shade guide, loaded from a "*.shade_NORVA" file. A value class.
class shade_guide
{
public:
    static constexpr int MaxShades = 29; // one display colour each
    static constexpr int MaxShadesVitaClassical = 26; // its shades are drawn 3 colours further on
    static constexpr int MaxTextBytes = 1 << 20; // decompressed file text
    static constexpr int MaxFileBytes = 4 << 20;

    shade_guide();
    ~shade_guide();

    // 1 when the file loaded, -1 otherwise (the reason is logged).
    int loadFile(QString path, bool normalise);
    // Rewrites the working entries from the loaded ones with the camera's alpha matrix.
    void applyAlphaMatrix(const float M[7][6], bool isIntensity);
    void resetPoudres();

    static int maxShadesFor(const QString& guideName);

    QVector<poudre> poudres; // as loaded, in file order
    QVector<poudre> poudresCalibrees; // working entries
    QString nom;
    QString libelle;
    QDate date;
    QString cheminFichier;
    int nbPoudres = 0;
    bool normalise = false;
};

// The guide name that the matching and the legends treat specially.
extern const QString VitaClassicalName;

// Display colour of shade i (29 opaque colours).
extern QVector<QRgb> paletteTeintes;
void initPaletteTeintes();

// Inflates a shade-guide file, refusing texts above shade_guide::MaxTextBytes.
bool inflateShadeGuideText(const QByteArray& file, QByteArray* text);

// Every guide of a folder ("*.shade_NORVA", names in case-insensitive order);
// files that fail are logged and skipped.
QVector<shade_guide> loadShadeGuideFolder(const QString& folder, bool normalise);
