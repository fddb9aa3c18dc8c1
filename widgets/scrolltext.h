#pragma once

#include <QImage>
#include <QStaticText>
#include <QTimer>
#include <QWidget>

// One line of text that scrolls as a marquee, with faded edges, when it is
// wider than the room it has; otherwise it stands still at its left margin.
class ScrollText : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString separator READ separator WRITE setSeparator)

public:
    explicit ScrollText(QWidget* parent = nullptr);
    ~ScrollText() override;

    // State of the marquee, read by tests.
    bool isScrolling() const { return scrolling; }
    int offset() const { return scrollOffset; }
    int margin() const { return textMargin; }
    QSize cycle() const { return cycleSize; }
    QString drawnText() const { return shownText.text(); }
    bool isTicking() const { return tickTimer.isActive(); }
    int tickInterval() const { return tickTimer.interval(); }
    const QImage& edgeMask() const { return fadeMask; }

public slots:
    QString text() const;
    void setText(QString text);
    QString separator() const;
    void setSeparator(QString separator);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    virtual void timer_timeout();

private:
    void relayoutText();

    QString mText;
    QString mSeparator;
    QStaticText shownText;
    int textWidth = 0;
    QSize cycleSize { -1, -1 };
    int textMargin = 0;
    bool scrolling = false;
    int scrollOffset = 0;
    QImage fadeMask;
    QImage frameImage;
    QTimer tickTimer;
};
