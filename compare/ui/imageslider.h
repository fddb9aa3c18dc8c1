#pragma once

#include <QImage>
#include <QLabel>

// Two pictures of the same size shown as one: the left picture left of a
// movable split, the right one right of it, with a divider the user drags
// with the left mouse button.
class ImageSlider : public QLabel
{
    Q_OBJECT
public:
    explicit ImageSlider(QWidget* parent = nullptr);
    ~ImageSlider() override;

    // Keeps both pictures and splits in the middle of the widget; pictures of
    // different sizes show an error text instead and the former ones stay.
    void setImages(const QImage& left, const QImage& right);
    // Composes the view for a split at widget column x.
    void composeAt(int x);
    // The split in picture columns; -1 before the first composition.
    int split() const { return m_split; }
    const QImage& left() const { return leftImage; }
    const QImage& right() const { return rightImage; }

    static const char* const SizeErrorText;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void followMouse(QMouseEvent* event);

    QImage leftImage;
    QImage rightImage;
    int m_split = -1;
};
