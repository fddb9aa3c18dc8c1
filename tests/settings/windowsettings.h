#pragma once

// The settings dialog as the real main window opens it.

#include "app/orvel_tane.h"
#include "settings/ui/parametresdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>

// Opens the settings through the window's button; act runs once the dialog
// shows, from the dialog's own loop (a dialog it leaves open is closed then,
// so that the test goes on). opened: ms from the click to the dialog shown.
// Returns once the dialog is closed again.
inline void openSettingsOf(
    Orvel_Tane* window, const std::function<void(ParametresDialog*)>& act, qint64* opened = nullptr)
{
    QElapsedTimer clock;
    QPointer<ParametresDialog> dialog;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<ParametresDialog*>(top);
            if (!d || !d->isVisible() || d->property("kvSeen").toBool())
                continue;
            d->setProperty("kvSeen", true);
            dialog = d;
            if (opened)
                *opened = clock.elapsed();
            QMetaObject::invokeMethod(
                d,
                [d, act] {
                    act(d);
                    if (d->isVisible())
                        d->reject();
                },
                Qt::QueuedConnection);
        }
    });
    poll.start(10);
    clock.start();
    QMetaObject::invokeMethod(window, "on_parametreBut_released", Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(dialog && !dialog->isVisible(), 90000);
    dialog->setProperty("kvSeen", false);
}
