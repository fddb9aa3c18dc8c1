/*
 * Draws how far a second acquisition's colour lies from a first one, as three gradient bars in a
 * small fixed-size scene. setValues throws away the previous drawing and rebuilds everything, so
 * no item outlives the next call. Scene x 0 stands for the first acquisition, and labGaugePosition
 * turns each difference into an offset from it.
 */
#include "compare/ui/comparatorlabsliders.h"

#include "compare/labgauge.h"

#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLinearGradient>
#include <QPen>
#include <QPixmap>

// Indexing the array with a runtime value needs it to have storage, which this definition supplies
// before C++17.
constexpr int ComparatorLabSliders::GaugeTop[3];

namespace
{

QPixmap pointer(const QString& path)
{
    return QPixmap(path).scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A white 8-point text centred on x.
QGraphicsSimpleTextItem* markLabel(QGraphicsScene* scene, const QString& text, qreal x, qreal y)
{
    QFont font = scene->font();
    font.setPointSize(8);
    auto* item = scene->addSimpleText(text, font);
    item->setBrush(Qt::white);
    item->setPos(x - QFontMetricsF(font).horizontalAdvance(text) / 2, y);
    return item;
}

} // namespace

ComparatorLabSliders::ComparatorLabSliders(QWidget* parent)
    : QGraphicsView(parent)
    , m_scene(new QGraphicsScene)
{
    setScene(m_scene);
    setFrameShape(QFrame::NoFrame);
}

ComparatorLabSliders::~ComparatorLabSliders()
{
    // setScene does not take ownership, so the scene is released here. Deferring the deletion
    // keeps it alive while the base view's destructor detaches from it.
    m_scene->deleteLater();
}

void ComparatorLabSliders::setValues(QString firstLabel, QString secondLabel, float dL, float da, float db)
{
    m_scene->clear();
    setFixedSize(240, 122);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Same size as the widget, so one scene unit is one pixel: captions start at -160, bars span
    // -75 to 75.
    m_scene->setSceneRect(-160, 0, 240, 122);

    m_scene->addPixmap(pointer(QStringLiteral(":/Icon/icon/zonePointerDown.png")))->setPos(-10, 0);
    markLabel(m_scene, firstLabel, 0, -4);
    const QPixmap moving = pointer(QStringLiteral(":/Icon/icon/zonePointerUp.png"));

    const float values[3] = { dL, da, db };
    const QString captions[3] = { QStringLiteral("ΔL= %1"), QStringLiteral("Δa= %1"), QStringLiteral("Δb= %1") };
    const QColor from[3] = { Qt::black, Qt::green, QColor(3, 176, 239) };
    const QColor to[3] = { Qt::white, Qt::red, Qt::yellow };
    for (int i = 0; i < 3; ++i) {
        const int y = GaugeTop[i];
        auto* label = m_scene->addSimpleText(captions[i].arg(QString::number(double(values[i]), 'f', 1)));
        const QRectF box = label->boundingRect();
        label->setPos(-160, y + 5 - box.height() / 2);
        auto* back = m_scene->addRect(
            QRectF(-160, label->pos().y(), 75, box.height()), Qt::NoPen, QBrush(QColor(218, 218, 218)));
        // Added after its caption, the grey box would cover it without the lower z value.
        back->setZValue(-1);

        // Level gradient along the bar.
        QLinearGradient gradient(QPointF(-75, y), QPointF(75, y));
        gradient.setColorAt(0, from[i]);
        gradient.setColorAt(1, to[i]);
        m_scene->addRect(QRectF(-75, y, 150, 10), QPen(), QBrush(gradient));
        m_scene->addLine(0, y, 0, y + 10);

        const int pos = labGaugePosition(values[i]);
        // Centres the pointer under the bar: with pos 30 and a 20-pixel icon, its left edge is at
        // 20.
        m_scene->addPixmap(moving)->setPos(pos - moving.width() / 2, y + 10);
        markLabel(m_scene, secondLabel, pos, y + 11);
    }
}
