#pragma once

// What the practice and the laboratory of the road test do alike: answer the
// windows that open by their object names, run the first-run dialogs, log the
// user in, and save grabs.

#include "app/orvel_tane.h"
#include "settings/ui/qdialogadduser.h"
#include "widgets/dialogseams.h"
#include "widgets/fichebutton.h"
#include "widgets/userbutton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QCompleter>
#include <QDebug>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace Road
{

// The visible top-level widget with this object name, or null.
inline QWidget* topLevel(const QString& objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == objectName)
            return w;
    return nullptr;
}

template <typename T> T* topLevelOf()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && w->isVisible())
            return t;
    return nullptr;
}

// Acts once on the top-level widget that find() gives, as soon as it shows:
// polled every 20 ms while events run, nested modal loops included. The act
// may open modal loops of its own.
class WhenShown
{
public:
    WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, find = std::move(find), act = std::move(act)] {
            if (m_done)
                return;
            QWidget* w = find();
            if (!w)
                return;
            m_done = true;
            m_timer.stop();
            act(w);
        });
        m_timer.start();
    }
    bool done() const { return m_done; }

private:
    QTimer m_timer;
    bool m_done = false;
};

inline std::unique_ptr<WhenShown> whenShown(const QString& objectName, std::function<void(QWidget*)> act)
{
    return std::make_unique<WhenShown>([objectName] { return topLevel(objectName); }, std::move(act));
}

template <typename T> std::unique_ptr<WhenShown> whenShownOf(std::function<void(T*)> act)
{
    return std::make_unique<WhenShown>(
        [] { return topLevelOf<T>(); }, [act = std::move(act)](QWidget* w) { act(qobject_cast<T*>(w)); });
}

template <typename T = QWidget> T* child(QObject* parent, const char* name)
{
    T* w = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!w)
        qWarning("road: no widget %s", name);
    return w;
}

// Saves a grab of widget as name into the folder KV_ROAD_GRABS names (nothing when unset).
inline void saveGrab(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KV_ROAD_GRABS");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    if (widget->grab().save(path))
        qInfo("road: grab %s", qPrintable(path));
}

// The widgets of the layout of the named contents widget, in layout order.
template <typename T> QList<T*> layoutWidgets(QWidget* window, const char* contentsName)
{
    QList<T*> result;
    auto* contents = window->findChild<QWidget*>(QString::fromLatin1(contentsName));
    if (!contents || !contents->layout())
        return result;
    for (int i = 0; i < contents->layout()->count(); ++i)
        if (auto* w = qobject_cast<T*>(contents->layout()->itemAt(i)->widget()))
            result.append(w);
    return result;
}

inline QList<FicheButton*> caseButtons(Orvel_Tane& window)
{
    return layoutWidgets<FicheButton>(&window, "scrollAreaWidgetContentscours");
}

inline FicheButton* caseButton(Orvel_Tane& window, uint idFiche)
{
    for (FicheButton* b : caseButtons(window))
        if (b->id() == idFiche)
            return b;
    return nullptr;
}

// A company as its first run types it.
struct Company {
    QString name;
    QString login; // "0CAB-IN-12345678": 0 practice, 1 laboratory
    QString password; // 20 capitals or digits
    QString telephone;
    QString userNom;
    QString userPrenom;
};

// The address the first runs choose, served by the maps stand-in.
inline const QString Address = QStringLiteral("10 Rue de Rivoli, 75001 Paris, France");

// Fills the company address dialog through the maps stand-in and confirms it.
inline void fillAddress(QWidget* dialog)
{
    auto* pays = child<QLineEdit>(dialog, "pays");
    auto* rue = child<QLineEdit>(dialog, "rue");
    if (!pays || !rue)
        return;
    QTest::keyClicks(pays, QStringLiteral("Fra"));
    auto* paysModel = qobject_cast<QStringListModel*>(pays->completer()->model());
    if (!QTest::qWaitFor(
            [&] { return paysModel && paysModel->stringList().contains(QStringLiteral("France")); }, 10000))
        qWarning("road: no country proposed");
    emit pays->completer()->activated(QStringLiteral("France"));
    QTest::keyClicks(rue, QStringLiteral("10 rue de rivoli"));
    auto* rueModel = qobject_cast<QStringListModel*>(rue->completer()->model());
    if (!QTest::qWaitFor([&] { return rueModel && rueModel->stringList().contains(Address); }, 10000))
        qWarning("road: no street proposed");
    emit rue->completer()->activated(Address);
    if (DialogAnswers* answers = DialogAnswers::active())
        answers->queueBox(QMessageBox::Yes);
    if (auto* valider = child<QAbstractButton>(dialog, "valider"))
        valider->click();
}

// Builds the program's main window on an empty data folder and answers its
// first run: the company, its address, the first user; then logs the user in.
// Null when a step did not come within its time.
inline std::unique_ptr<Orvel_Tane> firstRunAndLogin(const Company& company)
{
    auto account = whenShown(QStringLiteral("FirstOpen"), [company](QWidget* d) {
        child<QLineEdit>(d, "conn_nom")->setText(company.name);
        child<QLineEdit>(d, "conn_telephone")->setText(company.telephone);
        child<QLineEdit>(d, "conn_login")->setText(company.login);
        child<QLineEdit>(d, "conn_password")->setText(company.password);
        child<QAbstractButton>(d, "conn_but_OK")->click();
    });
    auto address = whenShown(QStringLiteral("dialogAdresse"), [](QWidget* d) {
        fillAddress(d);
        if (d->isVisible())
            qobject_cast<QDialog*>(d)->reject();
    });
    auto next = whenShown(QStringLiteral("FirstOpenNext"), [](QWidget* d) {
        child<QAbstractButton>(d, "cbAddr")->click();
        // The step ends by itself once an address was confirmed.
        if (d->isVisible())
            child<QAbstractButton>(d, "butSuiv2")->click();
    });
    auto user = whenShownOf<qDialogAddUser>([company](qDialogAddUser* d) {
        child<QComboBox>(d, "titleBox")->setCurrentIndex(1);
        child<QLineEdit>(d, "nomEdit")->setText(company.userNom);
        child<QLineEdit>(d, "prenomEdit")->setText(company.userPrenom);
        child<QAbstractButton>(d, "OK")->click();
    });

    auto window = std::make_unique<Orvel_Tane>();
    window->show();
    auto* userPage = window->findChild<QWidget*>(QStringLiteral("UserWidget"));
    const auto users = [&] { return layoutWidgets<userButton>(window.get(), "scrollAreaWidgetContents"); };
    if (!QTest::qWaitFor([&] { return userPage->isVisible() && !users().isEmpty(); }, 120000)) {
        qWarning("road: the user page with a user did not come (account %d, address %d, next %d, user %d, "
                 "page %d, users %d)",
            account->done(), address->done(), next->done(), user->done(), userPage->isVisible(), int(users().size()));
        if (DialogAnswers* answers = DialogAnswers::active())
            for (const DialogAnswers::Box& box : answers->boxes)
                qWarning().noquote() << "road: box" << box.title << box.text;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                qWarning().noquote() << "road: shown" << w->metaObject()->className() << w->objectName()
                                     << w->windowTitle();
        return window;
    }
    QTest::mouseClick(users().first(), Qt::LeftButton);
    auto* mainPage = window->findChild<QWidget*>(QStringLiteral("principalWidget"));
    if (!QTest::qWaitFor([&] { return mainPage->isVisible() && window->isEnabled(); }, 60000))
        qWarning("road: the main page did not come after the login");
    return window;
}

} // namespace Road
