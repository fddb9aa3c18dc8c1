#pragma once

#include <QApplication>
#include <QList>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>

// Answers the modal dialogs of type T that open while it lives, polling the
// top-level widgets every 10 ms: each dialog gets the next queued answer
// (which acts on it: fills it, clicks, closes); with none left it is
// rejected, so a test never hangs on one. GUI thread.
template <typename T> class DialogPoller
{
public:
    using Answer = std::function<void(T&)>;

    DialogPoller()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answerOpenDialogs(); });
        m_timer.start();
    }

    void queue(Answer answer) { m_answers.append(std::move(answer)); }

    // How many dialogs of type T were answered.
    int shown = 0;

private:
    void answerOpenDialogs()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<T*>(top);
            if (!dialog || !dialog->isVisible() || dialog->property("kvPolled").toBool())
                continue;
            dialog->setProperty("kvPolled", true);
            ++shown;
            if (m_answers.isEmpty())
                dialog->reject();
            else
                m_answers.takeFirst()(*dialog);
        }
    }

    QTimer m_timer;
    QList<Answer> m_answers;
};
