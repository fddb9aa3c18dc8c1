#include "app/startsplash.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSplashScreen>
#include <QTimer>

namespace
{
const char* const SplashPicture = ":/BackGround/images/Background/WPL_logo_trans2.png";

QPixmap splashPicture()
{
    QPixmap picture(QString::fromLatin1(SplashPicture));
    if (picture.isNull()) {
        // Without its picture the splash still says what the start waits for.
        picture = QPixmap(480, 270);
        picture.fill(QColor(93, 93, 93));
        return picture;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : picture.width();
    if (screenWidth < picture.width())
        picture = picture.scaled(screenWidth, screenWidth, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}
} // namespace

StartSplash::StartSplash(QObject* parent)
    : QObject(parent)
{
}

StartSplash::~StartSplash()
{
    close();
}

void StartSplash::showMessage(const QString& text)
{
    if (!m_splash) {
        m_splash = std::make_unique<QSplashScreen>(splashPicture());
        m_splash->setObjectName(QStringLiteral("startSplash"));
        // A plain window of the program rather than a splash, which window
        // managers keep out of the focus: the person can close it.
        m_splash->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_splash->setWindowTitle(QString::fromUtf8("KELVORANTE\u2122"));
        qApp->installEventFilter(this);
    }
    if (!m_splash->isVisible()) {
        m_splash->show();
        m_splash->activateWindow();
    }
    // Painted at once (showMessage runs events): the start blocks between
    // two messages.
    m_splash->showMessage(text, Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
}

void StartSplash::close()
{
    if (!m_splash)
        return;
    qApp->removeEventFilter(this);
    m_splash.reset();
}

bool StartSplash::isVisible() const
{
    return m_splash && m_splash->isVisible();
}

bool StartSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && m_splash && watched == m_splash.get()) {
        // The splash goes with the start, or with the program's close, which
        // deletes it: told once this event has returned, by a timer, which
        // also fires in the start's own waits.
        event->ignore();
        QTimer::singleShot(1, this, [this] { emit closeRequested(); });
        return true;
    }
    if (event->type() == QEvent::Show && m_splash && watched != m_splash.get() && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen)
            m_splash->hide();
    }
    return false;
}
