#pragma once

#include "analysis/shade_guide.h"

#include <QString>
#include <QVector>

class FicheDocument;

// The capture-to-maps steps of an opened case: the tooth picture and its
// colour-corrected copy, the Lab table, the masks, the contour (stored or
// searched), the spectral planes, the translucency map and legend, the zoning
// flags, the shade guide in use with its legend and, for intensity captures,
// the gum vector and the coefficient maps. Touches only the document, so it
// runs on a pool thread while the window waits.
namespace FichePipeline
{

// Contours of this many points or fewer count as none.
constexpr int MinContourPoints = 100;

struct Outcome {
    bool contourFound = false;
    // The user's guide name matched no loaded guide: it is to become
    // guideName (stored by the caller on the GUI thread).
    bool storeGuideName = false;
    QString guideName;
};

// The first guide whose name followed by its second header text is name;
// -1 when none is (or name is empty).
int findGuide(const QVector<shade_guide>& guides, const QString& name);
QString guideName(const shade_guide& guide);

Outcome run(FicheDocument& doc, const QString& userGuideName);

} // namespace FichePipeline
