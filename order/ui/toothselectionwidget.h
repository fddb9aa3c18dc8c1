#pragma once

#include "order/toothorder.h" // isSelectableTooth

#include <QImage>
#include <QLabel>
#include <QList>

// Both dental arches as one picture on which teeth are picked with the mouse: the single
// reference tooth (toothType 0) or the ordered production teeth (toothType 1, the first is
// the main one). Numbers are FDI numbers; universal numbering only changes the drawn labels.
class ToothSelectionWidget : public QLabel
{
    Q_OBJECT

public:
    ToothSelectionWidget(
        uchar toothType, int width, int height, bool usNumbering, bool printerMode, QWidget* parent = nullptr);
    ~ToothSelectionWidget() override;

    void setReadOnly(bool readOnly);
    QList<int> selectedTeeth() const { return m_selection; }
    // Keeps the choosable numbers of the list, in its order, and redraws; emits nothing.
    void setSelectedTeeth(const QList<int>& teeth);
    // Fits the picker into width x height, keeping the pictures' proportion.
    void resizeArcade(int width, int height);
    void updateArcade();

    // The tooth under a point of the widget, 0 for none.
    int toothAt(const QPointF& position) const;

signals:
    void toothClicked(int tooth, uchar toothType);

protected:
    bool event(QEvent* e) override;

private:
    QString picturePath(const char* stem, bool printerVariant) const;
    void showBase();

    QImage m_mask;
    QList<int> m_selection;
    uchar m_toothType;
    bool m_readOnly = false;
    int m_width;
    int m_height;
    bool m_printerMode;
    bool m_usNumbering;
};
