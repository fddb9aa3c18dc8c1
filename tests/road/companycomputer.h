#pragma once

// One computer of a company in the several-computers road test: this test
// program run again in a home of its own, its main window driven line by
// line through its standard input. Each answer is one line
// "ROAD|{json}": whether the command ran, a note, the cases its list shows,
// and the message boxes and rejection notices shown since the last answer
// (their texts, as the user read them).

#include "app/orvel_tane.h"
#include "cloud/ui/rejectiondialog.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "tests/app/menuchooser.h"
#include "tests/road/roaddriver.h"
#include "tests/road/roadtools.h"
#include "widgets/dialogseams.h"
#include "widgets/qcalendarnorva.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QToolBox>

#include <cstdio>
#include <unistd.h>

namespace Road
{

// The texts a window shows, its labels and text fields, in widget order.
inline QString widgetTexts(QWidget* window)
{
    QStringList texts;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            texts << label->text().simplified();
        else if (auto* edit = qobject_cast<QTextEdit*>(w); edit && !edit->toPlainText().isEmpty())
            texts << edit->toPlainText().simplified();
    }
    return texts.join(QStringLiteral(" / "));
}

// Logs in the first user of the user page of window; false when the page or
// the main page did not come.
inline bool logInFirstUser(Orvel_Tane& window)
{
    auto* userPage = window.findChild<QWidget*>(QStringLiteral("UserWidget"));
    const auto users = [&] { return layoutWidgets<userButton>(&window, "scrollAreaWidgetContents"); };
    if (!QTest::qWaitFor([&] { return userPage->isVisible() && !users().isEmpty(); }, 120000)) {
        qWarning("road: the user page with a user did not come");
        return false;
    }
    QTest::mouseClick(users().first(), Qt::LeftButton);
    auto* mainPage = window.findChild<QWidget*>(QStringLiteral("principalWidget"));
    return QTest::qWaitFor([&] { return mainPage->isVisible() && window.isEnabled(); }, 60000);
}

// Builds the main window on an empty data folder and joins the company
// through the first-run form's company recovery; then logs its first user in.
inline std::unique_ptr<Orvel_Tane> recoverAndLogin(const Company& company)
{
    auto recover = whenShown(QStringLiteral("FirstOpen"), [company](QWidget* d) {
        if (auto* pages = d->findChild<QToolBox*>(QStringLiteral("toolBox_2")))
            pages->setCurrentIndex(1);
        child<QLineEdit>(d, "editLogin")->setText(company.login);
        child<QLineEdit>(d, "editPwd")->setText(company.password);
        child<QAbstractButton>(d, "restaurationCloud")->click();
    });
    // A recovered company has its address already: the address step does not come.
    auto next = whenShown(QStringLiteral("FirstOpenNext"), [](QWidget* d) {
        qWarning("road: the address step came after the company recovery");
        child<QAbstractButton>(d, "butSuiv2")->click();
    });
    auto window = std::make_unique<Orvel_Tane>();
    window->show();
    if (!logInFirstUser(*window)) {
        qWarning("road: recovery %d, address step %d", recover->done(), next->done());
        if (DialogAnswers* answers = DialogAnswers::active())
            for (const DialogAnswers::Box& box : answers->boxes)
                qWarning().noquote() << "road: box" << box.title << box.text;
    }
    return window;
}

// The computer's side: reads commands, drives its window, answers.
class ComputerDriver : public QObject
{
public:
    explicit ComputerDriver(const Company& company)
        : m_company(company)
    {
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
        m_watch.setInterval(20);
        connect(&m_watch, &QTimer::timeout, this, [this] { watchDialogs(); });
        m_watch.start();
    }

private:
    void reply(bool ok, const QString& note)
    {
        QJsonObject answer;
        answer.insert(QStringLiteral("ok"), ok);
        answer.insert(QStringLiteral("note"), note);
        QJsonArray cases;
        if (m_window)
            for (FicheButton* b : caseButtons(*m_window))
                cases.append(qint64(b->id()));
        answer.insert(QStringLiteral("cases"), cases);
        QJsonArray boxes;
        for (int i = m_boxesTold; i < m_answers.boxes.size(); ++i) {
            const DialogAnswers::Box& box = m_answers.boxes.at(i);
            QString text = box.title + QStringLiteral(": ") + box.text.simplified();
            if (!box.informativeText.isEmpty())
                text += QStringLiteral(" / ") + box.informativeText.simplified();
            boxes.append(text);
        }
        m_boxesTold = m_answers.boxes.size();
        answer.insert(QStringLiteral("boxes"), boxes);
        answer.insert(QStringLiteral("dialogs"), QJsonArray::fromStringList(m_dialogs.mid(m_dialogsTold)));
        m_dialogsTold = m_dialogs.size();
        const QByteArray line = "ROAD|" + QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
        fwrite(line.constData(), 1, size_t(line.size()), stdout);
        fflush(stdout);
        m_answers.boxAnswers.clear();
    }

    // The rejection notice is read and closed with "Ok"; any other modal
    // dialog that no command answers is read and closed after a while, so
    // that a dialog the test does not know never holds the computer.
    void watchDialogs()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (!dialog || !dialog->isVisible() || dialog->property("kvRead").toBool())
                continue;
            if (qobject_cast<RejectionDialog*>(dialog)) {
                dialog->setProperty("kvRead", true);
                m_dialogs << dialog->windowTitle() + QStringLiteral(": ") + widgetTexts(dialog);
                dialog->accept();
                continue;
            }
            if (m_firstRun || (!dialog->isModal() && dialog->windowModality() == Qt::NonModal))
                continue;
            if (!dialog->property("kvSince").isValid())
                dialog->setProperty("kvSince", m_clock.elapsed());
            if (m_clock.elapsed() - dialog->property("kvSince").toLongLong() < 10000)
                continue;
            dialog->setProperty("kvRead", true);
            m_dialogs << QStringLiteral("unanswered %1 \"%2\": ")
                             .arg(QString::fromLatin1(dialog->metaObject()->className()), dialog->windowTitle())
                    + widgetTexts(dialog);
            dialog->reject();
        }
    }

    void readInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // The test is gone: close as a user would, the server with it.
            m_input->setEnabled(false);
            quit();
            return;
        }
        m_pending.append(buffer, int(n));
        m_input->setEnabled(false);
        while (m_pending.contains('\n')) {
            const int end = m_pending.indexOf('\n');
            const QStringList words = QString::fromUtf8(m_pending.left(end)).split(QLatin1Char(' '));
            m_pending.remove(0, end + 1);
            run(words);
        }
        m_input->setEnabled(true);
    }

    void run(const QStringList& words)
    {
        const QString command = words.value(0);
        const uint id = words.value(1).toUInt();
        if (command == QLatin1String("create") || command == QLatin1String("recover")) {
            m_firstRun = true;
            m_window = command == QLatin1String("create") ? firstRunAndLogin(m_company) : recoverAndLogin(m_company);
            m_firstRun = false;
            const bool in = m_window && m_window->findChild<QWidget*>(QStringLiteral("principalWidget"))->isVisible();
            reply(in, in ? QStringLiteral("logged in") : QStringLiteral("no main page"));
        } else if (!m_window) {
            reply(false, QStringLiteral("not started"));
        } else if (command == QLatin1String("list")) {
            rebuildList();
            reply(true, QString());
        } else if (command == QLatin1String("refresh")) {
            refresh(*m_window);
            reply(true, QString());
        } else if (command == QLatin1String("send")) {
            send(id);
        } else if (command == QLatin1String("accept")) {
            const bool open = openReceived(id) != nullptr;
            reply(true, open ? QStringLiteral("opened") : QStringLiteral("not opened"));
        } else if (command == QLatin1String("refuse")) {
            refuse(id, words.mid(2).join(QLatin1Char(' ')));
        } else if (command == QLatin1String("ship")) {
            ship(id, words.value(2).toInt());
        } else if (command == QLatin1String("finish")) {
            finish(id);
        } else if (command == QLatin1String("archive")) {
            archive(id);
        } else if (command == QLatin1String("quit")) {
            reply(true, QString());
            quit();
        } else {
            reply(false, QStringLiteral("unknown command ") + command);
        }
    }

    // The list built again, as the search box's Return asks for it.
    void rebuildList()
    {
        auto* search = m_window->findChild<QLineEdit*>(QStringLiteral("searchCours"));
        if (!search)
            return;
        search->clear();
        QTest::keyClick(search, Qt::Key_Return);
        settle(*m_window);
    }

    // Waits until the case's button left the list or a box was shown after
    // the first boxesBefore; true when the button left.
    bool waitGoneOrTold(uint idFiche, int boxesBefore, int timeoutMs = 60000)
    {
        (void)QTest::qWaitFor(
            [&] {
                return caseButton(*m_window, idFiche) == nullptr || m_answers.boxes.size() > boxesBefore
                    || m_dialogs.size() > m_dialogsTold;
            },
            timeoutMs);
        settle(*m_window);
        return caseButton(*m_window, idFiche) == nullptr;
    }

    // The case's editor: open already, or opened from its button; a received
    // order not taken yet is accepted in its order box. Null when it did not
    // open (the acceptance refused, or told).
    fiche* openReceived(uint idFiche)
    {
        if (fiche* open = m_window->openedFiches.value(idFiche))
            return open;
        FicheButton* button = caseButton(*m_window, idFiche);
        if (!button)
            return nullptr;
        const int before = m_answers.boxes.size();
        m_answers.queueBox(QStringLiteral("Accepter la commande"));
        button->signalActivator();
        settle(*m_window);
        // The order box is the first box; a second one tells why it did not open.
        (void)QTest::qWaitFor(
            [&] {
                return m_window->openedFiches.contains(idFiche) || m_answers.boxes.size() > before + 1
                    || m_dialogs.size() > m_dialogsTold;
            },
            30000);
        fiche* editor = m_window->openedFiches.value(idFiche);
        if (editor)
            (void)QTest::qWaitFor([&] { return editor->ficheLoaded; }, 60000);
        settle(*m_window);
        m_answers.boxAnswers.clear();
        return m_window->openedFiches.value(idFiche);
    }

    // A practice's draft sent through the cloud to the laboratory its row names.
    void send(uint idFiche)
    {
        rebuildList();
        fiche* editor = m_window->openedFiches.value(idFiche);
        if (!editor)
            editor = openCase(*m_window, idFiche);
        if (!editor || !QTest::qWaitFor([&] { return editor->ficheLoaded; }, 60000)) {
            reply(false, QStringLiteral("case %1 did not open").arg(idFiche));
            return;
        }
        // No order form for this kind: the case's road alone is under test.
        editor->document().orderKind = 2;
        auto dialog = whenShownOf<SendFicheDialog>([](SendFicheDialog* d) {
            child<QAbstractButton>(d, "butCloudCommande")->click();
            child<QAbstractButton>(d, "butValid")->click();
        });
        child<QAbstractButton>(editor, "butVal")->click();
        settle(*m_window);
        reply(dialog->done(), QStringLiteral("send dialog %1").arg(dialog->done()));
    }

    void refuse(uint idFiche, const QString& reason)
    {
        FicheButton* button = caseButton(*m_window, idFiche);
        if (!button) {
            reply(false, QStringLiteral("no button for case %1").arg(idFiche));
            return;
        }
        const int before = m_answers.boxes.size();
        m_answers.queueBox(QStringLiteral("Rejeter la commande"));
        auto form = whenShown(QStringLiteral("orderRejectDialog"), [reason](QWidget* d) {
            child<QTextEdit>(d, "reasonEdit")->setPlainText(reason);
            child<QAbstractButton>(d, "validateButton")->click();
        });
        button->signalActivator();
        const bool gone = waitGoneOrTold(idFiche, before + 1);
        reply(form->done(), QStringLiteral("reason form %1, button gone %2").arg(form->done()).arg(gone));
    }

    void ship(uint idFiche, int days)
    {
        fiche* editor = openReceived(idFiche);
        if (!editor) {
            reply(true, QStringLiteral("not opened"));
            return;
        }
        auto date = whenShownOf<ShipDateDialog>([days](ShipDateDialog* d) {
            d->boxDate->setChecked(true);
            d->calendar->setSelectedDate(QDate::currentDate().addDays(days));
            d->accept();
        });
        const int before = m_answers.boxes.size();
        child<QAbstractButton>(editor, "butVal")->click();
        const bool gone = waitGoneOrTold(idFiche, before);
        reply(true, QStringLiteral("date dialog %1, button gone %2").arg(date->done()).arg(gone));
    }

    void finish(uint idFiche)
    {
        fiche* editor = m_window->openedFiches.value(idFiche);
        if (!editor)
            editor = openCase(*m_window, idFiche);
        if (!editor || !QTest::qWaitFor([&] { return editor->ficheLoaded; }, 60000)) {
            reply(false, QStringLiteral("case %1 did not open").arg(idFiche));
            return;
        }
        const int before = m_answers.boxes.size();
        // The question before the finish.
        m_answers.queueBox(QMessageBox::Ok);
        child<QAbstractButton>(editor, "butVal")->click();
        const bool gone = waitGoneOrTold(idFiche, before + 1);
        reply(true, QStringLiteral("button gone %1").arg(gone));
    }

    // "Archiver" of the case's menu, confirmed.
    void archive(uint idFiche)
    {
        FicheButton* button = caseButton(*m_window, idFiche);
        if (!button) {
            reply(false, QStringLiteral("no button for case %1").arg(idFiche));
            return;
        }
        const int before = m_answers.boxes.size();
        m_answers.queueBox(QMessageBox::Yes);
        bool offered = false;
        {
            MenuChooser chooser(QStringLiteral("Archiver"));
            emit button->customContextMenuRequested(QPoint());
            offered = chooser.enabled.value(QStringLiteral("Archiver"));
        }
        const bool gone = offered && waitGoneOrTold(idFiche, before + 1);
        reply(true, QStringLiteral("offered %1, button gone %2").arg(offered).arg(gone));
    }

    void quit()
    {
        if (m_window) {
            settle(*m_window);
            m_window->close();
            m_window.reset();
        }
        QCoreApplication::exit(0);
    }

    Company m_company;
    QSocketNotifier* m_input = nullptr;
    QByteArray m_pending;
    std::unique_ptr<Orvel_Tane> m_window;
    DialogAnswers m_answers;
    QStringList m_dialogs;
    int m_boxesTold = 0;
    int m_dialogsTold = 0;
    bool m_firstRun = false;
    QTimer m_watch;
    QElapsedTimer m_clock { [] {
        QElapsedTimer t;
        t.start();
        return t;
    }() };
};

} // namespace Road
