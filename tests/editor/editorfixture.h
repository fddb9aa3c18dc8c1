#pragma once

// Shared set-up of the case editor's tests: pictures and fonts as the program
// has them, and editors built for a chosen primary-screen size.

#include "dispatch/ui/sendfichedialog.h"
#include "editor/fichelayout.h"
#include "editor/ui/fiche.h"
#include "resources/resources.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QtTest>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace EditorFixture
{

// Registers the compiled pictures and the program's fonts; Gotham becomes the
// application font, as at start-up.
inline void initResources()
{
    kvInitResources();
    const QDir fonts(QStringLiteral(":/font/font"));
    for (const QString& name : fonts.entryList(QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(name));
    QApplication::setFont(QFont(QStringLiteral("Gotham")));
}

// An editor without database, company or main window, built as on a primary
// screen of the given size.
inline std::unique_ptr<fiche> makeEditor(const QSize& screen = QSize(1920, 1080))
{
    FicheLayout::setPrimaryScreenSizeOverride(screen);
    auto editor = std::make_unique<fiche>(nullptr, nullptr, nullptr, nullptr, nullptr);
    FicheLayout::setPrimaryScreenSizeOverride(QSize());
    return editor;
}

// Opens a stored case as the main window does: busy overlay, load, the
// capture-to-maps steps on the pool polled every 10 ms, end of the busy period.
inline bool openForTest(fiche& editor, uint id)
{
    editor.loadingStartFiche();
    if (!editor.loadFiche(id)) {
        editor.loadingStopFiche();
        return false;
    }
    auto task = QtConcurrent::run([&editor] { editor.processCapture(); });
    while (!task.isFinished()) {
        editor.loadingIncFiche(1);
        QThread::msleep(10);
    }
    editor.loadingStopFiche();
    return true;
}

// An answer of the send dialog: the sending mode of that button (which must be
// offered) chosen, then the dialog's validation.
inline void chooseModeAndValidate(SendFicheDialog& dialog, const char* modeButton)
{
    auto* mode = dialog.findChild<QToolButton*>(QString::fromLatin1(modeButton));
    QVERIFY(mode && mode->isEnabled());
    mode->click();
    dialog.findChild<QPushButton*>(QStringLiteral("butValid"))->click();
}

} // namespace EditorFixture
