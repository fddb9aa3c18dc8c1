/*
 * Turns a screen or editor size into layout values: picker size, grid spacing, margins and the
 * place of the busy bar. The functions are plain threshold rules on the size passed in, except for
 * the screen query, which consults an override shared through one static value.
 */
#include "editor/fichelayout.h"

#include <QGuiApplication>
#include <QScreen>

namespace FicheLayout
{

namespace
{
// Starts as a default QSize, which is invalid, so the real screen is used until an override is
// set.
QSize& screenOverride()
{
    static QSize size;
    return size;
}
} // namespace

QSize primaryScreenSize()
{
    if (screenOverride().isValid())
        return screenOverride();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

void setPrimaryScreenSizeOverride(const QSize& size)
{
    screenOverride() = size;
}

bool formInScrollArea(const QSize& screen)
{
    return screen.height() < FormOnEditorMinScreenHeight;
}

QSize pickerSizeForScreen(const QSize& screen)
{
    if (screen.width() < 1920 || screen.height() < 1080)
        return QSize(427, 175);
    return QSize(534, 219);
}

int imageToolsSpacing(const QSize& editor)
{
    // Height is tested first: an editor of 1800 x 700 gets 2, while 1800 x 800 gets 32.
    if (editor.height() < 750)
        return 2;
    if (editor.width() >= 1750)
        return 32;
    if (editor.width() >= 1650)
        return 16;
    if (editor.width() >= 1500)
        return 8;
    return 2;
}

bool isLargeArrangement(const QSize& editor)
{
    return editor.width() >= 1500 && editor.height() >= 750;
}

Arrangement arrangementFor(const QSize& editor)
{
    if (isLargeArrangement(editor))
        return { QSize(600, 220), 16, 600, QSize(295, 158) };
    return { QSize(427, 175), 0, 427, QSize(210, 155) };
}

QRect overlayGeometry(const QSize& editor)
{
    // For an editor of 1500 x 800 the bar is 500 x 40 and its corner lies at (500, 380).
    const int w = editor.width() / 3;
    const int h = editor.height() / 20;
    return QRect(editor.width() / 2 - w / 2, editor.height() / 2 - h / 2, w, h);
}

} // namespace FicheLayout
