#pragma once

#include "analysis/capture.h"
#include "analysis/resultsnake.h"

#include <QImage>
#include <QString>

#include <memory>

class FicheDocument;

// The pictures of the order previews, made from a case's analysis without a window. Each call
// works on copies of the case's tables, so that a pool task may run it while the window waits.
namespace FicheOrder
{

// Copies of the case's tables that the analysis drawings rewrite (contour, masks, zone
// maps, shade map, planes, gum vector, coefficients), so that the case keeps its own.
struct TableCopies {
    explicit TableCopies(const FicheDocument& doc);
    resultSnake contour;
    CaptureTable<quint8> toothMask;
    CaptureTable<quint8> gum;
    CaptureTable<quint8> zones;
    CaptureTable<quint8> zoneShades;
    CaptureTable<int> coefficients;
    LambdaPlanes planes;
    std::unique_ptr<quint8[][CaptureSide]> shades;
    int gumVector[6];
};

// The template of a tooth (white inside its outline, blue outside); null for a tooth
// without one.
QImage toothTemplate(int tooth);

// The translucency picture of the production tooth for the stored request value: the
// tooth's template as it is while the translucency box is ticked, else the measured map
// at the value's step warped onto the template's outline, turned by the orientation factor.
QImage translucencyPicture(FicheDocument& doc, int exigenceTrans);

// The order preview of the production tooth at the case's requirement level, drawn by the
// analysis from the case's measurements with `translucency`, then mirrored left-right as the
// editor shows and prints it. The analysis draws its error picture when it cannot draw.
QImage previewPicture(FicheDocument& doc, const QImage& translucency);

// The prompt that stands for a preview lacking a tooth; empty when both teeth are set.
QString missingTeethPrompt(int referenceTooth, int productionTooth);

} // namespace FicheOrder
