#pragma once

// The real main window on the test database server: the window finds no
// database folder of its own (no BDD.zip beside the test program) and opens the
// local database at the port that TestDbServer's settings give. Rows are
// written as the server's administrator, never through a second SQL_tools (the
// window's holds the connection "local").

#include "app/orvel_tane.h"
#include "core/config.h"
#include "resources/resources.h"
#include "settings/ui/qdialogadduser.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/loopbackports.h"
#include "tests/support/testdbserver.h"
#include "widgets/fichebutton.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"
#include "widgets/userbutton.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QQueue>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace MainWindowFixture
{

inline const QString Login = QStringLiteral("0cabinet-lenoir");
inline const QString Credential = QStringLiteral("s3cret-lenoir");
inline const QString CompanyName = QStringLiteral("Cabinet Lenoir");

// The tests read the start's cloud results (banner notices, the help menu)
// as soon as the user page shows: the start waits for the test cloud.
constexpr int LongStartupCloudDeadlineMs = 120000;

// Once per test program: the server, and the pictures that the window names.
inline bool setUpServer()
{
    qunsetenv("KV_LOCAL_DB_PORT");
    kvInitResources();
    Orvel_Tane::startupCloudDeadlineMs = LongStartupCloudDeadlineMs;
    // A start without a company goes straight to the user page; the first-run
    // dialogs have tests of their own.
    Orvel_Tane::firstRunStandIn = [](const QString&) { return true; };
    return TestDbServer::start();
}

// The camera links and the mobile-app server of the window on free loopback
// ports, so that windows of tests running side by side never share a port.
inline void pointDevicesAtLoopback()
{
    using KvConfig::Key;
    KvConfig::set(Key::WifiBroadcastAddress, QStringLiteral("127.0.0.1"));
    for (Key key : { Key::WifiCommandPort, Key::WifiReplyPort, Key::WifiDataPort })
        KvConfig::set(key, freeLoopbackTcpUdpPort());
    FakeMobileApp::useLoopbackPort();
}

// Before each test: the settings pointed at the server, both databases empty.
inline bool resetServer()
{
    pointDevicesAtLoopback();
    TestDbServer::applySettings();
    return TestDbServer::resetLocal() && TestDbServer::resetCloud();
}

inline QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// One value read as the administrator from the local (or cloud) database.
inline QVariant value(const QString& sql, bool cloud = false)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    const QString db = cloud ? TestDbServer::cloudDatabaseName() : TestDbServer::localDatabaseName();
    if (!query.exec(QStringLiteral("USE ") + db) || !query.exec(sql) || !query.next())
        return QVariant();
    return query.value(0);
}

// One column of a local case, read as the administrator.
inline QVariant caseValue(const QString& column, uint idFiche)
{
    return value(QStringLiteral("SELECT %1 FROM fiche WHERE idFiche = %2").arg(column).arg(idFiche));
}

// The case list built again, as the search box's Return asks for it.
inline void rebuildCaseList(QWidget* window)
{
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("searchCours"));
    search->clear();
    QTest::keyClick(search, Qt::Key_Return);
}

// The company row; with cloud, also its cloud row and account (the local row
// then carries the cloud id).
inline bool addCompany(bool cloud)
{
    uint idCloud = 0;
    if (cloud) {
        if (!TestDbServer::addCloudAccount(Login, Credential)
            || !TestDbServer::execCloud(QStringLiteral("INSERT INTO societe (nom, login, type) VALUES (%1, %2, '0')")
                                            .arg(quoted(CompanyName), quoted(Login))))
            return false;
        idCloud = value(QStringLiteral("SELECT idSocieteCloud FROM societe WHERE login = %1").arg(quoted(Login)), true)
                      .toUInt();
    }
    return TestDbServer::execLocal(
        QStringLiteral("INSERT INTO societe (nom, login, cloudCredential, type, idCloud, nb_util, date) VALUES "
                       "(%1, %2, %3, '0', %4, 0, UTC_TIMESTAMP())")
            .arg(quoted(CompanyName), quoted(Login), quoted(Credential))
            .arg(idCloud));
}

inline uint companyCloudId()
{
    return value(QStringLiteral("SELECT idCloud FROM societe")).toUInt();
}

// A local user; returns his id.
inline uint addUser(const QString& nom, const QString& prenom, const QString& title = QString(), uint idCloud = 0,
    const QDateTime& created = QDateTime::currentDateTimeUtc())
{
    if (!TestDbServer::execLocal(
            QStringLiteral("INSERT INTO utilisateur (nom, prenom, telephone, idCloud, idSociete, date, "
                           "derniere_modification) VALUES (%1, %2, %3, %4, 1, %5, %5)")
                .arg(quoted(nom), quoted(prenom), quoted(title))
                .arg(idCloud)
                .arg(quoted(created.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))))))
        return 0;
    return value(QStringLiteral("SELECT MAX(idUtilisateur) FROM utilisateur")).toUInt();
}

// Answers the add-user dialogs that open while it lives, in order: each
// answer fills the dialog and confirms it; with no answer left, a dialog is
// cancelled (so a test never hangs on one).
class AddUserDialogs
{
public:
    struct Answer {
        int titleIndex = 0;
        QString nom;
        QString prenom;
    };

    AddUserDialogs()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { answerOpenDialogs(); });
        timer.start();
    }

    void queue(int titleIndex, const QString& nom, const QString& prenom)
    {
        answers.enqueue({ titleIndex, nom, prenom });
    }

    int shown = 0;

private:
    void answerOpenDialogs()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<qDialogAddUser*>(top);
            if (!dialog || !dialog->isVisible() || dialog->property("kvAnswered").toBool())
                continue;
            dialog->setProperty("kvAnswered", true);
            ++shown;
            if (answers.isEmpty()) {
                dialog->findChild<QPushButton*>(QStringLiteral("CANCEL"))->click();
                continue;
            }
            const Answer answer = answers.dequeue();
            dialog->findChild<QComboBox*>(QStringLiteral("titleBox"))->setCurrentIndex(answer.titleIndex);
            dialog->findChild<QLineEdit*>(QStringLiteral("nomEdit"))->setText(answer.nom);
            dialog->findChild<QLineEdit*>(QStringLiteral("prenomEdit"))->setText(answer.prenom);
            dialog->findChild<QPushButton*>(QStringLiteral("OK"))->click();
        }
    }

    QTimer timer;
    QQueue<Answer> answers;
};

// The widgets held by a layout, in its order.
template <typename T> QList<T*> layoutWidgets(Orvel_Tane& window, const char* contentsName)
{
    QList<T*> result;
    auto* contents = window.findChild<QWidget*>(QString::fromLatin1(contentsName));
    if (!contents || !contents->layout())
        return result;
    QLayout* layout = contents->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* w = qobject_cast<T*>(layout->itemAt(i)->widget()))
            result.append(w);
    }
    return result;
}

inline QList<userButton*> userButtons(Orvel_Tane& window)
{
    return layoutWidgets<userButton>(window, "scrollAreaWidgetContents");
}

inline QList<FicheButton*> ficheButtons(Orvel_Tane& window)
{
    return layoutWidgets<FicheButton>(window, "scrollAreaWidgetContentscours");
}

inline QWidget* page(Orvel_Tane& window, const char* name)
{
    return window.findChild<QWidget*>(QString::fromLatin1(name));
}

// Builds and shows the window; returns it once its start-up has shown the
// user page, null when that takes longer than timeoutMs.
inline std::unique_ptr<Orvel_Tane> startWindow(int timeoutMs = 20000)
{
    auto window = std::make_unique<Orvel_Tane>();
    window->show();
    QWidget* userPage = page(*window, "UserWidget");
    if (!userPage || !QTest::qWaitFor([&] { return userPage->isVisible(); }, timeoutMs))
        return nullptr;
    return window;
}

// Clicks the button of the user with that local id and waits for the login's
// cloud calls (the deadline is long in tests); false when there is no such
// button or the login still waits.
inline bool clickUser(Orvel_Tane& window, uint idUser)
{
    for (userButton* button : userButtons(window)) {
        if (button->id() == idUser) {
            QTest::mouseClick(button, Qt::LeftButton);
            return QTest::qWaitFor([&window] { return !window.isLoggingIn(); }, LongStartupCloudDeadlineMs + 10000);
        }
    }
    return false;
}

// The banner's deadline notices, once the pages it withdrew are gone.
inline QStringList deadlineNotices(Orvel_Tane& window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (ScrollText* t : window.findChild<messenger*>()->findChildren<ScrollText*>(QStringLiteral("ficheTime")))
        out << t->property("text").toString();
    return out;
}

} // namespace MainWindowFixture
