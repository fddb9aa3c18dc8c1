/*
 * Reads shade guides from compressed, colon-separated text and keeps each shade twice: poudres as
 * loaded and poudresCalibrees as the working copy. loadFile fills both lists alike, under limits
 * on file size, text size and shade count. applyAlphaMatrix starts again from the loaded list on
 * each call, so calibrations do not add up, and resetPoudres returns to the uncalibrated state.
 * loadShadeGuideFolder runs loadFile over a folder and keeps the guides that load.
 */
#include "analysis/shade_guide.h"

#include "analysis/capture.h"
#include "analysis/colorimetry.h"
#include "analysis/numeric.h"
#include "core/logtext.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QList>
#include <QtEndian>

#include <cmath>

const QString VitaClassicalName = QStringLiteral("Vita classical");

// Must stay above paletteTeintes: dynamic initialisation within a source file follows the order of
// definition, and the palette is copied from this vector.
static const QVector<QRgb> DefaultPalette = {
    0xFFDCDCDC,
    0xFF00FFFF,
    0xFF00FF7F,
    0xFF00FF00,
    0xFF007FFF,
    0xFF0000FF,
    0xFFFFFF00,
    0xFFFF8C32,
    0xFFD2691E,
    0xFF7F3F00,
    0xFFFF7F7F,
    0xFF7F7FFF,
    0xFF7FAAC8,
    0xFFC8AAC8,
    0xFFD2FFD2,
    0xFF7DAA7D,
    0xFF326432,
    0xFFFF0000,
    0xFF7F0000,
    0xFFFF7FFF,
    0xFFFF3FAA,
    0xFFFF0096,
    0xFF7F0078,
    0xFF7F0050,
    0xFF3F007F,
    0xFF3F003F,
    0xFFC8C8C8,
    0xFF828282,
    0xFF505050,
};

// Ready before main(), so readers never see an empty palette; initPaletteTeintes() rebuilds it.
QVector<QRgb> paletteTeintes = DefaultPalette;

void initPaletteTeintes()
{
    paletteTeintes = DefaultPalette;
}

shade_guide::shade_guide() = default;
shade_guide::~shade_guide() = default;

int shade_guide::maxShadesFor(const QString& guideName)
{
    // Both limits fit the 29 palette colours: 26 shades drawn 3 colours further on end at the
    // 29th.
    return guideName == VitaClassicalName ? MaxShadesVitaClassical : MaxShades;
}

bool inflateShadeGuideText(const QByteArray& file, QByteArray* text)
{
    return inflateBounded(file, shade_guide::MaxTextBytes, text);
}

namespace
{

// Negative, fractional or too large numbers do not convert either, so "-5" and "12.5" both give 0.
uint toUIntOrZero(const QString& s)
{
    bool ok = false;
    const uint v = s.trimmed().toUInt(&ok);
    return ok ? v : 0;
}

int toIntOrZero(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// False for a non-finite number; a text that does not convert counts as 0.
bool toFiniteFloat(const QString& s, float* out)
{
    bool ok = false;
    const float v = s.trimmed().toFloat(&ok);
    // toFloat accepts the words "nan" and "inf" as successful conversions, so ok alone would let
    // them through.
    if (ok && !std::isfinite(v))
        return false;
    *out = ok ? v : 0.f;
    return true;
}

QString afterFirstColon(const QString& line)
{
    // Later colons stay in the text: "a:b:c" gives "b:c". Without a colon indexOf is -1 and the
    // whole line comes back.
    return line.mid(line.indexOf(QLatin1Char(':')) + 1);
}

} // namespace

// Expects a name line, a label line, a date line, then one line per shade. After -1 the lists may
// still hold the shades read before the bad line, so a failed object should not be used as a
// guide.
int shade_guide::loadFile(QString path, bool normaliseFlag)
{
    normalise = normaliseFlag;
    nbPoudres = 0;
    poudres.clear();
    poudresCalibrees.clear();

    QByteArray content;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Erreur d'ouverture du fichier de teinte !";
    } else if (file.size() > MaxFileBytes) {
        qDebug() << "Shade guide : file of" << file.size() << "bytes refused";
    } else {
        content = file.readAll();
    }
    file.close();

    QByteArray text;
    inflateShadeGuideText(content, &text); // a failure leaves the text empty: line 0 is then malformed

    // A newline at the very end yields one more, empty line, which is refused as a malformed shade
    // when it follows the header.
    const QList<QByteArray> rawLines = text.split('\n');
    for (int k = 0; k < rawLines.size(); ++k) {
        QByteArray raw = rawLines[k];
        // Whatever follows a NUL within a line is dropped before the fields are counted.
        const int nul = raw.indexOf('\0');
        if (nul >= 0)
            raw.truncate(nul);
        const QString line = QString::fromUtf8(raw);
        const QStringList fields = line.split(QLatin1Char(':'));
        // Counts the three header lines too; they are taken off after the loop.
        ++nbPoudres;

        if (k == 0 || k == 1) {
            if (fields.size() < 2) {
                qDebug() << "Shade guide : header line" << k << "without ':'";
                return -1;
            }
            (k == 0 ? nom : libelle) = afterFirstColon(line);
            continue;
        }
        if (k == 2) {
            const QStringList parts = fields.size() == 2 ? fields[1].split(QLatin1Char('-')) : QStringList();
            if (parts.size() != 3) {
                qDebug() << "Shade guide : malformed date line";
                return -1;
            }
            // Order is year, month, day. A part that is no number becomes 0, which makes the QDate
            // invalid but does not stop the load.
            date = QDate(toIntOrZero(parts[0]), toIntOrZero(parts[1]), toIntOrZero(parts[2]));
            continue;
        }

        if (k - 3 >= maxShadesFor(nom)) {
            qDebug() << "Shade guide : more than" << maxShadesFor(nom) << "shades refused";
            return -1;
        }
        if (fields.size() < 4 || fields.size() > 5) {
            qDebug() << "Shade guide : malformed shade line" << k;
            return -1;
        }
        const QStringList values = fields[1].split(QLatin1Char(','));
        // The third field must have three parts, but their values are not stored.
        const QStringList third = fields[2].split(QLatin1Char(','));
        const QStringList lab = fields[3].split(QLatin1Char(','));
        if (values.size() != 6 || third.size() != 3 || lab.size() != 3) {
            qDebug() << "Shade guide : malformed shade line" << k;
            return -1;
        }
        poudre p;
        p.nom = fields[0];
        quint16 n[6];
        for (int i = 0; i < 6; ++i) {
            const uint v = toUIntOrZero(values[i]);
            // The matching set is held in 16 bits while the raw set keeps the number as read:
            // 70000 gives 4464 here and 70000 in lambdas.
            n[i] = quint16(v % 65536u);
            p.lambdasN[i] = n[i];
            if (normalise)
                p.lambdas[i] = int(v);
        }
        if (normalise) {
            // Works on n in place, so the matching set has to be copied from it again afterwards.
            normaliseLambdas(n[0], n[1], n[2], n[3], n[4], n[5]);
            for (int i = 0; i < 6; ++i)
                p.lambdasN[i] = n[i];
        }
        if (!toFiniteFloat(lab[0], &p.labL) || !toFiniteFloat(lab[1], &p.labA) || !toFiniteFloat(lab[2], &p.labB)) {
            qDebug() << "Shade guide : non-finite Lab value on line" << k;
            return -1;
        }
        // A missing weight means 1000 thousandths, a weight of one; a weight that is present but
        // unreadable counts as 0.
        p.poids = fields.size() == 5 ? toIntOrZero(fields[4]) : 1000;
        poudresCalibrees.append(p);
        poudres.append(p);
    }

    nbPoudres -= 3;
    cheminFichier = path;
    // Negative when the text ends before the date line. Exactly three header lines give 0 and load
    // as a guide without shades.
    if (nbPoudres < 0) {
        nbPoudres = 0;
        return -1;
    }
    return 1;
}

namespace
{

// M[0][c] + v0 M[1][c] + ... + v5 M[6][c] in single precision, truncated.
int calibrate(const float M[7][6], const int v[6], int c)
{
    float sum = M[0][c];
    // The order of the additions matters: single-precision rounding depends on it and can shift
    // the truncated result by one.
    for (int i = 0; i < 6; ++i)
        sum = sum + float(v[i]) * M[i + 1][c];
    return kvTruncToInt(sum);
}

} // namespace

void shade_guide::applyAlphaMatrix(const float M[7][6], bool isIntensity)
{
    // Copying whole entries first carries over names, Lab values and weights; only the spectra are
    // rewritten below.
    poudresCalibrees = poudres;
    for (int i = 0; i < poudres.size(); ++i) {
        const poudre& loaded = poudres.at(i); // at(): no detach of the loaded entries
        poudre& work = poudresCalibrees[i];
        if (!isIntensity) {
            for (int c = 0; c < 6; ++c)
                work.lambdasN[c] = calibrate(M, loaded.lambdasN, c);
            continue;
        }
        // The raw set is filled only when the guide was loaded with the normalise flag; otherwise
        // it is all zeros and just the offset row of M contributes.
        for (int c = 0; c < 6; ++c)
            work.lambdas[c] = calibrate(M, loaded.lambdas, c);
        float S = 0.f;
        for (int c = 0; c < 6; ++c)
            S += float(work.lambdas[c]);
        // Rescales to a total of about 6000: 100, 200, 300, 400, 500, 500 sum to 2000 and become
        // 300, 600, 900, 1200, 1500, 1500. The product is 64-bit because an int overflows for
        // values above 357913.
        for (int c = 0; c < 6; ++c)
            // a shade whose calibrated values sum to 0 has no matching set
            work.lambdasN[c] = S == 0.f ? 0 : kvTruncToInt(float(qint64(work.lambdas[c]) * 6000) / S);
    }
}

void shade_guide::resetPoudres()
{
    poudresCalibrees = poudres;
}

QVector<shade_guide> loadShadeGuideFolder(const QString& folder, bool normalise)
{
    QVector<shade_guide> guides;
    const QStringList names = QDir(folder).entryList(
        QStringList() << QStringLiteral("*.shade_NORVA"), QDir::Files, QDir::Name | QDir::IgnoreCase);
    int failures = 0;
    for (const QString& name : names) {
        // A new object for each file keeps shades of a failed load out of the next guide.
        shade_guide guide;
        if (guide.loadFile(folder + QLatin1Char('/') + name, normalise) < 1) {
            qDebug() << "Error loading shade guide :" << logExcerpt(name, MaxLoggedTextChars) << failures;
            ++failures;
            continue;
        }
        guides.append(guide);
    }
    return guides;
}
