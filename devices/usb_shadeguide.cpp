/*
 * Lays a shade guide out at fixed offsets in one zero-filled block: command, values, guide name at
 * 349, entry count at 374, shade names from 375.
 */
#include "devices/usb_shadeguide.h"

#include "analysis/shade_guide.h"

#include <algorithm>

namespace UsbShadeGuide
{

namespace
{

void putLatin1(QByteArray& block, int offset, const QString& text, int width)
{
    const QByteArray bytes = text.left(width).toLatin1();
    std::copy(bytes.begin(), bytes.end(), block.begin() + offset);
}

} // namespace

QByteArray pack(const shade_guide& guide, bool newFormat)
{
    const bool vitaLayout = !newFormat && guide.nom == QLatin1String("Vita classical");
    // Both layouts fill the same space: 3 fillers and 26 shades, or 29 shades, at 12 bytes each
    // end at 349.
    const int fillers = vitaLayout ? 3 : 0;
    const int entries = vitaLayout ? 26 : 29;
    const int sent = std::max(0, std::min({ guide.nbPoudres, int(guide.poudres.size()), entries }));

    QByteArray block(BlockBytes, '\0');
    block[0] = char(newFormat ? NewerCommand : OlderCommand);
    for (int i = 1; i <= 12 * fillers; ++i)
        block[i] = '\x01';
    for (int k = 0; k < sent; ++k) {
        const poudre& shade = guide.poudres[k];
        const int* values = newFormat ? shade.lambdas : shade.lambdasN;
        const int at = 1 + 12 * fillers + 12 * k;
        for (int p = 0; p < 6; ++p) {
            // High byte first: 300 is sent as 1, 44.
            block[at + 2 * p] = char((values[p] >> 8) & 0xFF);
            block[at + 2 * p + 1] = char(values[p] & 0xFF);
        }
        // Four characters in a five-byte step leave a zero after each name.
        putLatin1(block, 375 + 5 * fillers + 5 * k, shade.nom, 4);
    }
    putLatin1(block, 349, guide.nom, 25);
    // Fillers count too: 16 shades behind 3 fillers give 19.
    block[374] = char((fillers + sent) & 0xFF);
    return block;
}

} // namespace UsbShadeGuide
