/*
 * Draws a line of text, still or as a marquee. The setters and resizeEvent lead to relayoutText,
 * which measures the text and starts or stops the timer; each tick moves scrollOffset and asks for
 * a repaint, and paintEvent draws from those stored values.
 */
#include "widgets/scrolltext.h"

#include <QPainter>

namespace
{
constexpr int FadeWidth = 15;
// Negative offsets are the pause; at 50 ms a tick it lasts 1.6 s.
constexpr int StillOffset = -64; // 32 ticks of 2 px before the text moves
} // namespace

ScrollText::ScrollText(QWidget* parent)
    : QWidget(parent)
{
    shownText.setTextFormat(Qt::PlainText);
    // The height must be fixed before textMargin is derived from it (18 px gives 6), and both must
    // precede setSeparator, whose layout uses the margin.
    setFixedHeight(fontMetrics().height());
    textMargin = height() / 3;
    setSeparator(QStringLiteral("   ---   "));
    connect(&tickTimer, &QTimer::timeout, this, &ScrollText::timer_timeout);
    tickTimer.setInterval(50);
}

ScrollText::~ScrollText() = default;

QString ScrollText::text() const
{
    return mText;
}

void ScrollText::setText(QString text)
{
    mText = text;
    relayoutText();
    update();
}

QString ScrollText::separator() const
{
    return mSeparator;
}

void ScrollText::setSeparator(QString separator)
{
    mSeparator = separator;
    relayoutText();
    update();
}

void ScrollText::relayoutText()
{
    tickTimer.stop();
    textWidth = fontMetrics().horizontalAdvance(mText);
    // With a width of 200 and a margin of 6, a text of 194 px stands still and one of 195 px
    // scrolls.
    scrolling = textWidth > width() - textMargin;
    if (scrolling) {
        scrollOffset = StillOffset;
        shownText.setText(mText + mSeparator);
        tickTimer.start();
    } else {
        shownText.setText(mText);
    }
    shownText.prepare(QTransform(), font());
    // Measured on the shown text, so a scrolling cycle includes the separator and copies can be
    // laid end to end.
    cycleSize = QSize(fontMetrics().horizontalAdvance(shownText.text()), fontMetrics().height());
}

// The remainder keeps its sign in C++: with a 300 px cycle, -64 climbs to 0, and later 298 + 2
// wraps to 0, so the pause is not repeated.
void ScrollText::timer_timeout()
{
    // An empty cycle (no text, no separator) has nothing to move.
    scrollOffset = cycleSize.width() > 0 ? (scrollOffset + 2) % cycleSize.width() : 0;
    update();
}

void ScrollText::resizeEvent(QResizeEvent*)
{
    fadeMask = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    frameImage = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    const int w = width();
    if (w < 64) {
        fadeMask.fill(QColor(0, 0, 0, 255));
    } else if (fadeMask.height() > 0) {
        auto* row = reinterpret_cast<QRgb*>(fadeMask.scanLine(0));
        for (int x = FadeWidth; x <= w - FadeWidth - 1; ++x)
            row[x] = qRgba(0, 0, 0, 255);
        // Alpha runs from 16 at the outermost pixel to 240 at the fifteenth, mirrored on the
        // right.
        for (int i = 1; i <= FadeWidth; ++i) {
            row[i - 1] = qRgba(0, 0, 0, i * 16);
            row[w - i] = qRgba(0, 0, 0, i * 16);
        }
        for (int y = 1; y < fadeMask.height(); ++y)
            memcpy(fadeMask.scanLine(y), fadeMask.scanLine(0), static_cast<size_t>(fadeMask.bytesPerLine()));
    }
    // Laying out again only when the fit changes lets a running marquee keep its position during a
    // resize.
    if ((w - textMargin < textWidth) != scrolling)
        relayoutText();
}

void ScrollText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int textTop = (height() - cycleSize.height()) / 2;
    if (!scrolling) {
        p.drawStaticText(QPointF(textMargin, textTop), shownText);
        return;
    }

    frameImage.fill(qRgba(0, 0, 0, 0));
    QPainter frame(&frameImage);
    frame.setPen(p.pen());
    frame.setFont(p.font());
    // A step of at least 1 lets the loop below end even when the cycle is empty.
    const int step = qMax(1, cycleSize.width());
    for (int x = qMin(-scrollOffset, 0) + textMargin; x < width(); x += step)
        frame.drawStaticText(QPointF(x + 2, textTop + 2), shownText);

    // This mode multiplies the frame's alpha by the mask's, and the clip limits that to the edge
    // strips.
    frame.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    frame.setClipRect(width() - FadeWidth, 0, FadeWidth, height());
    frame.drawImage(0, 0, fadeMask);
    // Offset -6 gives the left fade an opacity of 0.25 and -2 gives 0.75; from 0 on it is full.
    frame.setClipRect(0, 0, FadeWidth, height());
    // The left fade comes in over the last ticks of the pause; the text
    // stands unfaded at the margin before that.
    if (scrollOffset < 0)
        frame.setOpacity(scrollOffset <= -8 ? 0.0 : (scrollOffset + 8) / 8.0);
    if (frame.opacity() > 0.0)
        frame.drawImage(0, 0, fadeMask);
    frame.end();

    p.drawImage(0, 0, frameImage);
}
