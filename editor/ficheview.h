#pragma once

#include <QImage>

class FicheDocument;

// Pictures the analysis view shows, made without a window.
namespace FicheView
{

// The failure picture shown when the capture has no usable contour.
QImage failurePicture();

// The background of the analysis view for the tooth picture: the
// colour-corrected tooth picture, with drawBorder its contour in opaque black,
// mirrored left-right; the failure picture (not mirrored) when the contour has
// no point.
QImage toothPicture(const FicheDocument& doc, bool drawBorder);

} // namespace FicheView
