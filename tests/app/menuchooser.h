#pragma once

// Answers the next popup menu: records its entries and whether each can be
// chosen, then chooses the entry with the given text (or closes the menu when
// none is given or it cannot be chosen).

#include <QAction>
#include <QApplication>
#include <QMap>
#include <QMenu>
#include <QTimer>
#include <QtTest>

class MenuChooser
{
public:
    explicit MenuChooser(const QString& choice = QString())
        : choice(choice)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start();
    }

    QMap<QString, bool> enabled;
    bool shown = false;

private:
    void answer()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || shown)
            return;
        shown = true;
        timer.stop();
        QAction* target = nullptr;
        for (QAction* action : menu->actions()) {
            enabled.insert(action->text(), action->isEnabled());
            if (action->text() == choice)
                target = action;
        }
        if (target && target->isEnabled()) {
            menu->setActiveAction(target);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    }

    QString choice;
    QTimer timer;
};
