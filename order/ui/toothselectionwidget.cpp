/*
 * Composes the picture of the dental arches and turns mouse presses into a tooth selection. The
 * mask image carries tooth numbers in its red channel and serves twice: to find the tooth under a
 * press and to choose which overlay pixels replace the base picture. A press runs from event()
 * through toothAt() to ToothOrder::click(), which edits m_selection; updateArcade() then redraws
 * and toothClicked goes out. Mask, base and overlays have to share one size, m_width x m_height.
 */
#include "order/ui/toothselectionwidget.h"

#include "order/toothorder.h"

#include <QMouseEvent>
#include <QPixmap>

namespace
{

const char* const MaskPath = ":/images/images/arcade/arcadeMask.png";
const char* const BaseStem = ":/images/images/arcade/arcadeBase";
const char* const RefStem = ":/images/images/arcade/arcadeRef";
const char* const ProdFirstStem = ":/images/images/arcade/arcadeProdFirst";
const char* const ProdOptStem = ":/images/images/arcade/arcadeProdOpt";

} // namespace

// Outside any namespace: the resource macro declares a global function.
static void initArcadeResources()
{
    // The initialiser of a static local runs on the first call only, so later widgets skip the
    // registration.
    static const bool done = [] {
        Q_INIT_RESOURCE(kv_arcade);
        return true;
    }();
    Q_UNUSED(done)
}

ToothSelectionWidget::ToothSelectionWidget(
    uchar toothType, int width, int height, bool usNumbering, bool printerMode, QWidget* parent)
    : QLabel(parent)
    , m_toothType(toothType)
    , m_width(width)
    , m_height(height)
    , m_printerMode(printerMode)
    , m_usNumbering(usNumbering)
{
    initArcadeResources();
    setFixedSize(width, height);
    // Nearest pixel only: the opaque parts of the mask keep their exact tooth numbers.
    m_mask = QImage(QString::fromLatin1(MaskPath))
                 .convertToFormat(QImage::Format_ARGB32)
                 .scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // showBase() sets the picture at its file size; the label stretches it to the fixed widget
    // size.
    setScaledContents(true);
    showBase();
    setStyleSheet(QStringLiteral("background: rgb(93,93,93);"));
}

ToothSelectionWidget::~ToothSelectionWidget() = default;

// The printer part comes before the numbering part: the base stem with both gives
// "arcadeBasePrinterUS.png". With printerVariant false the printer mode is ignored.
QString ToothSelectionWidget::picturePath(const char* stem, bool printerVariant) const
{
    QString path = QString::fromLatin1(stem);
    if (printerVariant && m_printerMode)
        path += QLatin1String("Printer");
    return path + (m_usNumbering ? QLatin1String("US.png") : QLatin1String(".png"));
}

void ToothSelectionWidget::showBase()
{
    setPixmap(QPixmap(picturePath(BaseStem, true)));
}

void ToothSelectionWidget::setReadOnly(bool readOnly)
{
    // Locks the mouse only; setSelectedTeeth() still changes the selection.
    m_readOnly = readOnly;
}

void ToothSelectionWidget::setSelectedTeeth(const QList<int>& teeth)
{
    m_selection = ToothOrder::selectableOnly(teeth);
    updateArcade();
}

void ToothSelectionWidget::resizeArcade(int width, int height)
{
    // Loaded again from the resource instead of rescaling m_mask, so repeated resizes do not add
    // up their losses.
    m_mask = QImage(QString::fromLatin1(MaskPath))
                 .convertToFormat(QImage::Format_ARGB32)
                 .scaled(width, height, Qt::KeepAspectRatio, Qt::FastTransformation);
    // The size the mask really got, which can be smaller than asked: a 200 x 100 mask fitted into
    // 100 x 100 gives 100 x 50.
    m_width = m_mask.width();
    m_height = m_mask.height();
    setFixedSize(m_width, m_height);
    showBase();
    updateArcade();
}

void ToothSelectionWidget::updateArcade()
{
    QImage picture = QImage(picturePath(BaseStem, true))
                         .convertToFormat(QImage::Format_ARGB32)
                         .scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_selection = ToothOrder::selectableOnly(m_selection);
    // List order decides the look: for production teeth 11, 12 the picture for 11 comes from
    // ProdFirstStem and the one for 12 from ProdOptStem.
    bool first = true;
    for (int tooth : m_selection) {
        QString path;
        if (m_toothType == ToothOrder::Production)
            path = picturePath(first ? ProdFirstStem : ProdOptStem, true);
        else
            path = picturePath(RefStem, false);
        first = false;
        const QImage overlay = QImage(path)
                                   .convertToFormat(QImage::Format_ARGB32)
                                   .scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // A picture that failed to load has size 0 x 0, so its tooth is left undrawn. Equal sizes
        // also keep the row pointers below within their images for every x and y.
        if (overlay.size() != picture.size() || m_mask.size() != picture.size())
            continue;
        for (int y = 0; y < picture.height(); ++y) {
            const auto* mask = reinterpret_cast<const QRgb*>(m_mask.constScanLine(y));
            const auto* over = reinterpret_cast<const QRgb*>(overlay.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                // Pixels are replaced, not blended: where the mask's red is 21, tooth 21 takes the
                // overlay's pixel as it is.
                if (qRed(mask[x]) == tooth)
                    out[x] = over[x];
            }
        }
    }
    setPixmap(QPixmap::fromImage(picture));
}

int ToothSelectionWidget::toothAt(const QPointF& position) const
{
    // toPoint() rounds, so x = 99.6 becomes 100, one past the last column of a mask 100 wide.
    const QPoint p = position.toPoint();
    // A press rounded onto the picture's edge lies outside it.
    if (!m_mask.valid(p))
        return 0;
    return qRed(m_mask.pixel(p));
}

bool ToothSelectionWidget::event(QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && !m_readOnly) {
        const int tooth = toothAt(static_cast<QMouseEvent*>(e)->localPos());
        // The signal follows the redraw, so a receiver already finds the new list in
        // selectedTeeth(). A click that changes nothing, by the result of click(), neither redraws
        // nor emits.
        if (ToothOrder::click(&m_selection, tooth, m_toothType)) {
            updateArcade();
            emit toothClicked(tooth, m_toothType);
        }
    }
    return QLabel::event(e);
}
