#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class KvProgress;
class QProgressBar;
class QWidget;
class messenger;

// The one loading bar of the main window: a progress bar centred over the
// window with the wait cursor, driven by the activity signals that long
// operations emit (loadingStart, loadingInc, loadingSet, loadingText,
// loadingStop, setUiInactive, setUiActive). Periods do not nest: a second
// start is ignored and the first stop ends the period.
//
// The main window makes one with itself as host and has it listen to the
// components' progress reporter.
class LoadingBar : public QObject
{
    Q_OBJECT
public:
    // The bar is a child of host, outside any layout; transferErrors is the
    // banner that receives transfer errors (may be null).
    explicit LoadingBar(QWidget* host, messenger* transferErrors = nullptr);
    ~LoadingBar() override;

    // Follows the reporter's loadingStart, loadingInc, loadingSet, loadingText
    // and loadingStop.
    void listenTo(KvProgress* reporter);

    bool isLoading() const { return loading; }
    QProgressBar* bar() const { return progress; }

    // Centred rectangle for a window of the given size: a third of its width,
    // a twentieth of its height.
    static QRect barGeometry(const QSize& windowSize);
    // The same, widened about its centre to show a text of textWidth pixels
    // whole, within the window.
    static QRect fittedGeometry(const QSize& windowSize, int textWidth);
    static constexpr int MinimumWidth = 300;
    static constexpr int TextMargin = 12;
    static const char* const StyleSheet;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

public slots:
    void loadingStart();
    void loadingText(QString txt);
    void loadingInc(int inc);
    void loadingSet(int value);
    void loadingStop();
    void setUiActive();
    void setUiInactive();
    // A camera transfer error becomes a warning notice of type 6.
    void MessTransferError(QString mess);

private:
    void advance(bool relative, int amount);

    QWidget* window;
    QProgressBar* progress;
    QPointer<messenger> banner;
    bool loading = false;
    // A text given while the bar is hidden: the next start shows it at once,
    // so that no bar shows without its text while events run.
    QString pendingText;
};
