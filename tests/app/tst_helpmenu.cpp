#include "tests/app/mainwindowfixture.h"
#include "widgets/dialogseams.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace MainWindowFixture;

// The help menu's entries of the main window.
class tst_HelpMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpServer()); }
    void webPages_data();
    void webPages();
    void changelog();
    void notificationList();
    void pendingAtLogin();

private:
    // Logs the user in on a new window, answering each pop-up with the next
    // button of clicks; returns the messages shown, in order.
    static QStringList loginPopups(uint idUser, QStringList clicks);
};

void tst_HelpMenu::webPages_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("opened"); // empty: nothing opened
    QTest::newRow("FAQ") << "https://aide.test/" << 0 << "https://aide.test/faq/";
    QTest::newRow("tutorials") << "http://aide.test" << 1 << "http://aide.test/tutoriels/";
    QTest::newRow("site not a web address") << "file:///etc" << 0 << "";
}

void tst_HelpMenu::webPages()
{
    QFETCH(QString, site);
    QFETCH(int, entry);
    QFETCH(QString, opened);
    QVERIFY(resetServer());
    KvConfig::set(KvConfig::Key::WebSiteUrl, site);
    DialogAnswers answers;
    std::unique_ptr<Orvel_Tane> window = startWindow();
    QVERIFY(window);
    QMenu* menu = window->findChild<QToolButton*>(QStringLiteral("qtbHelp"))->menu();
    QVERIFY(menu && menu->actions().size() >= 4);
    const QString suffix = Orvel_Tane::helpLanguageSuffix(QLocale::system().name());
    menu->actions().at(entry)->trigger();
    if (opened.isEmpty())
        QVERIFY(answers.openedUrls.isEmpty());
    else
        QCOMPARE(answers.openedUrls, QList<QUrl> { QUrl(opened + suffix) });
}

// The entries of the interface language up to this release, newest first,
// one line between two entries.
void tst_HelpMenu::changelog()
{
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    QVERIFY(addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr.")) != 0);
    for (const char* lang : { "fr", "en", "es" })
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO changelog (content, version, dateCreation, lang) VALUES "
                           "('Premiers pas', 1.1, '2026-01-01 10:00:00', '%1'), "
                           "('Nouveau teintier', 1.201, '2026-06-01 10:00:00', '%1'), "
                           "('Pas encore sorti', 1.3, '2026-09-01 10:00:00', '%1')")
                .arg(QLatin1String(lang))));
    DialogAnswers answers;
    std::unique_ptr<Orvel_Tane> window = startWindow();
    QVERIFY(window);
    QStringList texts;
    int lines = -1;
    QSize size;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("changelogDialog"));
        if (!dialog || !dialog->isVisible())
            return;
        answer.stop();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Mises à jour Kelvorante"));
        size = dialog->size();
        QWidget* content = dialog->findChild<QScrollArea*>()->widget();
        for (QLabel* label : content->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            texts << label->text();
        lines = content->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly).size() - texts.size();
        const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
        if (!grab.isEmpty())
            dialog->grab().save(grab + QStringLiteral("/changelog.png"));
        dialog->reject();
    });
    answer.start();
    QMenu* menu = window->findChild<QToolButton*>(QStringLiteral("qtbHelp"))->menu();
    QVERIFY(menu->actions().at(2)->text().startsWith(QStringLiteral("Version logicielle : ")));
    menu->actions().at(2)->trigger();
    QCOMPARE(texts, (QStringList { "1.201", "Nouveau teintier", "1.1", "Premiers pas" }));
    QCOMPARE(lines, 1);
    QCOMPARE(size, QSize(750, 450));
}

// The list shows every notification, its page only for a web address, marks
// them seen and clears the badge.
void tst_HelpMenu::notificationList()
{
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    QVERIFY(addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr.")) != 0);
    for (const char* lang : { "fr", "en", "es" })
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO notification (type, creationDate, message, url, lang) VALUES "
                           "('webinar', '2026-01-01 10:00:00', 'Webinaire mardi', 'https://site.test/w', '%1'), "
                           "('update', '2026-02-01 10:00:00', 'Version 1.3', 'javascript:alert(1)', '%1')")
                .arg(QLatin1String(lang))));
    DialogAnswers answers;
    std::unique_ptr<Orvel_Tane> window = startWindow();
    QVERIFY(window);
    QStringList messages;
    QList<bool> enabled;
    QSize size;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("notificationsDialog"));
        if (!dialog || !dialog->isVisible())
            return;
        answer.stop();
        size = dialog->size();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->wordWrap())
                messages << label->text();
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            enabled << button->isEnabled();
        dialog->findChildren<QPushButton*>().first()->click();
        dialog->reject();
    });
    answer.start();
    QMenu* menu = window->findChild<QToolButton*>(QStringLiteral("qtbHelp"))->menu();
    menu->actions().at(3)->trigger();
    QCOMPARE(size, QSize(500, 300));
    QCOMPARE(messages, (QStringList { "Webinaire mardi", "Version 1.3" }));
    QCOMPARE(enabled, (QList<bool> { true, false }));
    QCOMPARE(answers.openedUrls, QList<QUrl> { QUrl(QStringLiteral("https://site.test/w")) });
}

QStringList tst_HelpMenu::loginPopups(uint idUser, QStringList clicks)
{
    std::unique_ptr<Orvel_Tane> window = startWindow();
    if (!window)
        return { QStringLiteral("no window") };
    QStringList shown;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QDialog* dialog : window->findChildren<QDialog*>(QStringLiteral("notificationPopup"))) {
            if (!dialog->isVisible() || dialog->property("answered").toBool())
                continue;
            dialog->setProperty("answered", true);
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->wordWrap())
                    shown << label->text();
            const QString button = clicks.isEmpty() ? QStringLiteral("laterButton") : clicks.takeFirst();
            dialog->findChild<QPushButton*>(button)->click();
        }
    });
    answer.start();
    if (!clickUser(*window, idUser))
        return { QStringLiteral("no user") };
    return shown;
}

// Three notifications: each pops up at login until "Ne plus afficher", which
// holds for the next window too.
void tst_HelpMenu::pendingAtLogin()
{
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    const uint idUser = addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr."));
    QVERIFY(idUser != 0);
    for (const char* lang : { "fr", "en", "es" })
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO notification (type, creationDate, message, url, lang) VALUES "
                           "('webinar', '2026-01-01 10:00:00', 'Un', 'https://site.test/1', '%1'), "
                           "('update', '2026-02-01 10:00:00', 'Deux', 'https://site.test/2', '%1'), "
                           "('info', '2026-03-01 10:00:00', 'Trois', '', '%1')")
                .arg(QLatin1String(lang))));
    DialogAnswers answers;
    QCOMPARE(
        loginPopups(idUser, { "laterButton", "neverButton", "laterButton" }), (QStringList { "Un", "Deux", "Trois" }));
    QCOMPARE(loginPopups(idUser, {}), (QStringList { "Un", "Trois" }));
}

QTEST_MAIN(tst_HelpMenu)
#include "tst_helpmenu.moc"
