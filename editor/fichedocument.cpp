/*
 * Gives each case its 400 x 400 working pictures and analysis object up front, and tells whether
 * its spectral block is complete.
 */
#include "editor/fichedocument.h"

#include "analysis/image.h"

namespace
{
QImage workPicture()
{
    return QImage(CaptureSide, CaptureSide, QImage::Format_RGB32);
}
} // namespace

FicheDocument::FicheDocument()
    : mImage(std::make_unique<image>())
    , photoDent(workPicture())
    , photoDentCCM(workPicture())
    , transluDent(workPicture())
    , zoneMapImage(workPicture())
    , transluPreviewImage(workPicture())
    , commandePreview(workPicture())
{
}

// Defined here, where image is a complete type, because the unique_ptr member needs that to delete
// it.
FicheDocument::~FicheDocument() = default;

bool FicheDocument::isCaptureValid() const
{
    // The size is tested first, so checkLambdas runs on a block of full length.
    return carte_dent.size() == SpectralBlockBytes && checkLambdas(&carte_dent);
}
