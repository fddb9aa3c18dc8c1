#pragma once

#include <QGraphicsView>
#include <QString>

class QGraphicsScene;

// Three horizontal gauges of the L*, a* and b* differences of a compared
// pair, the first acquisition being the reference at the centre.
class ComparatorLabSliders : public QGraphicsView
{
    Q_OBJECT
public:
    explicit ComparatorLabSliders(QWidget* parent = nullptr);
    ~ComparatorLabSliders() override;

    // Redraws the gauges for the second acquisition's values minus the first's.
    void setValues(QString firstLabel, QString secondLabel, float dL, float da, float db);

    static constexpr int GaugeTop[3] = { 20, 55, 90 };

private:
    QGraphicsScene* m_scene;
};
