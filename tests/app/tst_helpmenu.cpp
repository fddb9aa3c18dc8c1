/*
 * Drives the help menu and help button of a real main window against a test database server, and
 * checks the pages opened, the changelog, the notification list, the login pop-ups and the count
 * on the button. A test that needs a window resets the server, inserts its rows, then starts the
 * window, because the rows must be there when it reads them. The dialogs hold up the call that
 * opens them, so a 20 ms timer started beforehand finds the dialog, copies what it shows into
 * locals and closes it; the checks on those locals follow once the call returns. The rows of the
 * badge test also share images from one run to the next.
 */
#include "cloud/notificationstate.h"
#include "core/constants.h"
#include "tests/app/mainwindowfixture.h"
#include "widgets/dialogseams.h"

#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineF>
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
    void addresses_data();
    void addresses();
    void changelog();
    void notificationList();
    void pendingAtLogin();
    void badge_data();
    void badge();

private:
    // What one notification pop-up showed.
    struct Popup {
        // Holds "not dark" instead of the real title when the pop-up lacks the dark look, so a
        // title check covers the look too.
        QString title;
        QString message;
        QString action; // the action button's text
        bool actionEnabled = false;
        // Stays false unless the button clicked was the action one.
        bool openAfterAction = false;
    };
    // No notification dismissed or seen yet on the window's computer.
    static void forgetNotificationState(Orvel_Tane& window)
    {
        // Must run after the window exists, since the folder lies under its dbPath, and before the
        // login that shows the pop-ups.
        QDir(window.dbPath + QStringLiteral("/Notifications")).removeRecursively();
    }
    // Logs the user in on the window, answering each pop-up with the next
    // button of clicks ("Plus tard" when none is left); returns the pop-ups
    // shown, in order.
    // The first pop-up is grabbed into grabFile of KV_GRAB_DIR when both are set.
    static QList<Popup> loginPopups(
        Orvel_Tane& window, uint idUser, QStringList clicks, const QString& grabFile = QString());
    static QStringList messages(const QList<Popup>& popups);
    // Inserts the notifications (type, day of 2026-01, message, url) in the
    // three interface languages.
    static bool addNotifications(const QList<QStringList>& rows);
    static QImage helpIcon(Orvel_Tane& window)
    {
        // The pixel positions in badge() count on this 79 x 79 size.
        return window.findChild<QToolButton*>(QStringLiteral("qtbHelp"))->icon().pixmap(79, 79).toImage();
    }
    // The dark look of the help dialogs, with the program's white logo.
    static bool hasDarkLook(const QDialog& dialog)
    {
        // The style sheet is matched as exact text, spaces included, so rewording the dialogs'
        // style means changing these strings as well.
        return dialog.styleSheet().startsWith(QStringLiteral("QWidget {background: rgb(93,93,93);color: white;}"))
            && dialog.styleSheet().contains(QStringLiteral("QPushButton:!hover{ border:none; }"))
            && !dialog.windowIcon().isNull();
    }
};

// Each row is repeated per language, so two rows give six tuples. The day goes into the date as it
// stands and must have two digits, such as "01".
bool tst_HelpMenu::addNotifications(const QList<QStringList>& rows)
{
    QStringList values;
    for (const char* lang : { "fr", "en", "es" })
        for (const QStringList& row : rows)
            values << QStringLiteral("(%1, '2026-01-%2 10:00:00', %3, %4, '%5')")
                          .arg(quoted(row.at(0)), row.at(1), quoted(row.at(2)), quoted(row.at(3)), QLatin1String(lang));
    // An empty list would leave VALUES with nothing after it, which is not valid SQL, so callers
    // must pass at least one row.
    return TestDbServer::execCloud(
        QStringLiteral("INSERT INTO notification (type, creationDate, message, url, lang) VALUES ")
        + values.join(QStringLiteral(", ")));
}

void tst_HelpMenu::webPages_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("opened"); // empty: nothing opened
    // This site ends with a slash and the next one does not; both must give exactly one slash
    // before the page's path.
    QTest::newRow("FAQ") << "https://aide.test/" << 0 << "https://aide.test/faq/";
    QTest::newRow("tutorials") << "http://aide.test" << 1 << "http://aide.test/tutoriels/";
    // A scheme other than http or https must open nothing at all.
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
    // Entries are reached by position: 0 FAQ, 1 tutorials, 2 changelog, 3 notification list.
    // Inserting an entry before these shifts the tests.
    QMenu* menu = window->findChild<QToolButton*>(QStringLiteral("qtbHelp"))->menu();
    QVERIFY(menu && menu->actions().size() >= 4);
    // The expected suffix comes from the machine's own locale, so the test holds on a computer of
    // any language; the suffixes themselves are checked in addresses().
    const QString suffix = Orvel_Tane::helpLanguageSuffix(QLocale::system().name());
    menu->actions().at(entry)->trigger();
    if (opened.isEmpty())
        QVERIFY(answers.openedUrls.isEmpty());
    else
        QCOMPARE(answers.openedUrls, QList<QUrl> { QUrl(opened + suffix) });
}

void tst_HelpMenu::addresses_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("faq");
    QTest::addColumn<QString>("tutorials");
    // French, with or without a country, takes the plain address; Catalan is sent to the Spanish
    // page and German to the English one.
    QTest::newRow("fr") << "fr"
                        << "https://site.test/faq/"
                        << "https://site.test/tutoriels/";
    QTest::newRow("fr_BE") << "fr_BE"
                           << "https://site.test/faq/"
                           << "https://site.test/tutoriels/";
    QTest::newRow("ca") << "ca"
                        << "https://site.test/faq/?lang=es"
                        << "https://site.test/tutoriels/?lang=es";
    QTest::newRow("de") << "de"
                        << "https://site.test/faq/?lang=en"
                        << "https://site.test/tutoriels/?lang=en";
}

// The FAQ and tutorial pages for the system locale's name.
void tst_HelpMenu::addresses()
{
    QFETCH(QString, locale);
    QFETCH(QString, faq);
    QFETCH(QString, tutorials);
    // Needs neither window nor server: the addresses are built from this setting and the suffix
    // alone.
    KvConfig::set(KvConfig::Key::WebSiteUrl, QStringLiteral("https://site.test"));
    const QString suffix = Orvel_Tane::helpLanguageSuffix(locale);
    QCOMPARE(HelpPages::faq(suffix), QUrl(faq));
    QCOMPARE(HelpPages::tutorials(suffix), QUrl(tutorials));
    // The product page takes no language suffix.
    QCOMPARE(HelpPages::productPage(), QUrl(QStringLiteral("https://site.test/le-logiciel-kelvorante-2/")));
}

// The entries of the interface language up to this release, newest first,
// one line between two entries.
void tst_HelpMenu::changelog()
{
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    QVERIFY(addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr.")) != 0);
    // The same three entries go in for each language, so a list that ignored the language would
    // show them three times over. Version 1.3 is there to be left out as later than this release.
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
    // Starts at a value no dialog can give, so a changelog that never appeared cannot pass for one
    // with the right number of lines.
    int lines = -1;
    QSize size;
    QTimer answer;
    answer.setInterval(20);
    // The lambda writes to the locals above by reference; the timer is declared after them and so
    // is destroyed first.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("changelogDialog"));
        if (!dialog || !dialog->isVisible())
            return;
        answer.stop();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Mises à jour Kelvorante"));
        QVERIFY(hasDarkLook(*dialog));
        size = dialog->size();
        QWidget* content = dialog->findChild<QScrollArea*>()->widget();
        for (QLabel* label : content->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            texts << label->text();
        // QLabel derives from QFrame, so this search finds the labels as well as the separator
        // lines. Two entries give 4 labels and 1 line: 5 - 4 = 1.
        lines = content->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly).size() - texts.size();
        const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
        // Pictures are saved only when KV_GRAB_DIR is set, for a person to look at; no check
        // depends on them.
        if (!grab.isEmpty())
            dialog->grab().save(grab + QStringLiteral("/changelog.png"));
        // Closing the dialog is what lets the menu entry's trigger() return to the test.
        dialog->reject();
    });
    answer.start();
    QMenu* menu = window->findChild<QToolButton*>(QStringLiteral("qtbHelp"))->menu();
    QVERIFY(menu->actions().at(2)->text().startsWith(QStringLiteral("Version logicielle : ")));
    menu->actions().at(2)->trigger();
    // Each entry gives two labels, its version then its text, hence the alternating list.
    QCOMPARE(texts, (QStringList { "1.201", "Nouveau teintier", "1.1", "Premiers pas" }));
    QCOMPARE(lines, 1);
    QCOMPARE(size, QSize(750, 450));
}

// The list shows every notification in four grid rows (icon and title, date,
// message and page button, then a line but after the last), its page only for
// a web address; it marks them seen and clears the badge.
void tst_HelpMenu::notificationList()
{
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    QVERIFY(addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr.")) != 0);
    // The second address is no web address, so its page button must be there but disabled.
    QVERIFY(addNotifications({ { "webinar", "01", "Webinaire mardi", "https://site.test/w" },
        { "update", "02", "Version 1.3", "javascript:alert(1)" } }));
    DialogAnswers answers;
    std::unique_ptr<Orvel_Tane> window = startWindow();
    QVERIFY(window);
    QStringList cells;
    QStringList messages;
    QList<bool> enabled;
    QSize size;
    bool dark = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("notificationsDialog"));
        if (!dialog || !dialog->isVisible())
            return;
        answer.stop();
        size = dialog->size();
        // The look is kept in a local and checked after the dialog has closed.
        dark = hasDarkLook(*dialog) && dialog->windowTitle() == QStringLiteral("Notifications Kelvorante");
        auto* grid = qobject_cast<QGridLayout*>(dialog->findChild<QScrollArea*>()->widget()->layout());
        // Without a grid layout the loop is skipped and cells stays empty, which fails the
        // comparison below rather than crashing here.
        for (int i = 0; grid && i < grid->count(); ++i) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            QWidget* w = grid->itemAt(i)->widget();
            // Widgets that are not labels are named by their class, so a line reads "QFrame" and a
            // page button "QPushButton".
            QString what = QString::fromLatin1(w->metaObject()->className());
            if (auto* label = qobject_cast<QLabel*>(w))
                what = label->pixmap() && !label->pixmap()->isNull() ? QStringLiteral("icon") : label->text();
            // Written as row,column then rows x columns spanned: "4,1 1x2 Mise à jour" is the
            // second notification's title, in row 4 because each takes four rows. The text is
            // filled in last, so a percent sign in it cannot be taken for a place marker.
            cells << QStringLiteral("%1,%2 %3x%4 %5").arg(row).arg(column).arg(rowSpan).arg(columnSpan).arg(what);
        }
        // Word wrap tells the messages from the titles and dates, which are labels too.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->wordWrap())
                messages << label->text();
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            enabled << button->isEnabled();
        const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
        if (!grab.isEmpty())
            dialog->grab().save(grab + QStringLiteral("/notification-list.png"));
        // The first button belongs to the webinar; its address is looked for in openedUrls at the
        // end.
        dialog->findChildren<QPushButton*>().first()->click();
        dialog->reject();
    });
    answer.start();
    QMenu* menu = window->findChild<QToolButton*>(QStringLiteral("qtbHelp"))->menu();
    menu->actions().at(3)->trigger();
    QCOMPARE(size, QSize(500, 300));
    QVERIFY(dark);
    // The stored times are read as UTC and shown in local time, so the expected dates are
    // converted the same way and hold in any time zone.
    const QString day1 = QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC).toLocalTime().toString(DateFormat);
    const QString day2 = QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC).toLocalTime().toString(DateFormat);
    QCOMPARE(cells,
        (QStringList { "0,0 1x1 icon", "0,1 1x2 Webinaire", "1,0 1x3 " + day1, "2,0 1x2 Webinaire mardi",
            "2,2 1x1 QPushButton", "3,0 1x3 QFrame", "4,0 1x1 icon", "4,1 1x2 Mise à jour", "5,0 1x3 " + day2,
            "6,0 1x2 Version 1.3", "6,2 1x1 QPushButton" }));
    QCOMPARE(messages, (QStringList { "Webinaire mardi", "Version 1.3" }));
    QCOMPARE(enabled, (QList<bool> { true, false }));
    QCOMPARE(answers.openedUrls, QList<QUrl> { QUrl(QStringLiteral("https://site.test/w")) });
}

// The pop-ups are answered from the timer while clickUser() is still running. The timer is not
// stopped after the first one, as others may follow. clicks is a copy and is used up from the
// front.
QList<tst_HelpMenu::Popup> tst_HelpMenu::loginPopups(
    Orvel_Tane& window, uint idUser, QStringList clicks, const QString& grabFile)
{
    QList<Popup> shown;
    const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QDialog* dialog : window.findChildren<QDialog*>(QStringLiteral("notificationPopup"))) {
            // An answered pop-up may still be found among the window's children on a later tick;
            // the mark keeps it from being counted and clicked twice.
            if (!dialog->isVisible() || dialog->property("answered").toBool())
                continue;
            dialog->setProperty("answered", true);
            Popup popup;
            popup.title = hasDarkLook(*dialog) ? dialog->windowTitle() : QStringLiteral("not dark");
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->wordWrap())
                    popup.message = label->text();
            auto* action = dialog->findChild<QPushButton*>(QStringLiteral("actionButton"));
            popup.action = action->text();
            popup.actionEnabled = action->isEnabled();
            // Has to come before the pop-up is added to shown, whose emptiness marks the first
            // one.
            if (!grab.isEmpty() && !grabFile.isEmpty() && shown.isEmpty())
                dialog->grab().save(grab + QLatin1Char('/') + grabFile);
            shown << popup;
            const QString button = clicks.isEmpty() ? QStringLiteral("laterButton") : clicks.takeFirst();
            dialog->findChild<QPushButton*>(button)->click();
            // The action leaves its pop-up open: "Plus tard" closes it.
            if (button == QLatin1String("actionButton")) {
                // Read between the two clicks, as the second one closes the pop-up.
                shown.last().openAfterAction = dialog->isVisible();
                dialog->findChild<QPushButton*>(QStringLiteral("laterButton"))->click();
            }
        }
    });
    answer.start();
    // A failed login returns one entry with an empty message, which matches none of the lists or
    // counts the callers expect.
    if (!clickUser(window, idUser))
        return { Popup { QStringLiteral("no user"), {}, {}, false, false } };
    return shown;
}

QStringList tst_HelpMenu::messages(const QList<Popup>& popups)
{
    QStringList out;
    for (const Popup& p : popups)
        out << p.message;
    return out;
}

// Three notifications: each pops up at login, titled and with the action of
// its type (only for a web address), until "Ne plus afficher", which holds for
// the next window too. Every one counts on the badge, dismissed or not.
void tst_HelpMenu::pendingAtLogin()
{
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    const uint idUser = addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr."));
    QVERIFY(idUser != 0);
    QVERIFY(addNotifications({ { "webinar", "01", "Un", "https://site.test/1" },
        { "update", "02", "Deux", "https://site.test/2" }, { "info", "03", "Trois", "" } }));
    DialogAnswers answers;
    {
        std::unique_ptr<Orvel_Tane> window = startWindow();
        QVERIFY(window);
        forgetNotificationState(*window);
        // The clicks go in order: "Un" gets its action and then "Plus tard", "Deux" is dismissed
        // for good, "Trois" is put off.
        const QList<Popup> popups = loginPopups(*window, idUser, { "actionButton", "neverButton", "laterButton" },
            QStringLiteral("notification-popup.png"));
        QCOMPARE(messages(popups), (QStringList { "Un", "Deux", "Trois" }));
        QCOMPARE(popups.at(0).title, QStringLiteral("Webinaire"));
        QCOMPARE(popups.at(0).action, QStringLiteral("M'inscrire"));
        QCOMPARE(popups.at(1).title, QStringLiteral("Mise à jour"));
        QCOMPARE(popups.at(1).action, QStringLiteral("Installer maintenant"));
        QCOMPARE(popups.at(2).title, QStringLiteral("Information"));
        QCOMPARE(popups.at(2).action, QStringLiteral("En savoir plus"));
        QCOMPARE(popups.at(0).actionEnabled, true);
        QVERIFY(popups.at(0).openAfterAction);
        QCOMPARE(popups.at(2).actionEnabled, false);
    }
    // "M'inscrire" opened the page.
    QCOMPARE(answers.openedUrls, QList<QUrl> { QUrl(QStringLiteral("https://site.test/1")) });
    // The notification state is not forgotten this time: the choice made in the first window must
    // still hold in this one.
    std::unique_ptr<Orvel_Tane> window = startWindow();
    QVERIFY(window);
    QCOMPARE(messages(loginPopups(*window, idUser, {})), (QStringList { "Un", "Trois" }));
    // The badge counts the dismissed one too: "3", not "2".
    const QImage help(QStringLiteral(":/Icon/icon/help.png"));
    // The expected picture goes through a QIcon at the same size as helpIcon(), so the two can be
    // compared pixel by pixel.
    const auto badge
        = [&help](int n) { return QIcon(QPixmap::fromImage(HelpBadges::withCount(help, n))).pixmap(79, 79).toImage(); };
    QCOMPARE(helpIcon(*window), badge(3));
    QVERIFY(helpIcon(*window) != badge(2));
}

void tst_HelpMenu::badge_data()
{
    QTest::addColumn<int>("count");
    // The order of the rows matters: 8, 9 and 10 are compared with the image kept from the row
    // before.
    QTest::newRow("none") << 0;
    QTest::newRow("8") << 8;
    QTest::newRow("9") << 9;
    QTest::newRow("10") << 10;
}

// The help button after a login with that many new notifications: a red disc in the top-left 30 x 30 square with
// white text, "9+" from 9 on; nothing for none.
void tst_HelpMenu::badge()
{
    QFETCH(int, count);
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    const uint idUser = addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr."));
    QVERIFY(idUser != 0);
    QList<QStringList> rows;
    // The number serves as the day of January, padded to two digits: 1 gives "01" and 10 gives
    // "10". A count above 31 would make invalid dates.
    for (int i = 1; i <= count; ++i)
        rows << QStringList { "info", QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), "Info", "" };
    QVERIFY(rows.isEmpty() || addNotifications(rows));
    DialogAnswers answers;
    std::unique_ptr<Orvel_Tane> window = startWindow();
    QVERIFY(window);
    forgetNotificationState(*window);
    QCOMPARE(loginPopups(*window, idUser, {}).size(), count); // each one "Plus tard"

    const QImage icon = helpIcon(*window);
    // Images of different formats compare as unequal even when they look alike, hence the
    // conversion.
    const QImage help = QImage(QStringLiteral(":/Icon/icon/help.png")).convertToFormat(icon.format());
    if (count == 0) {
        QCOMPARE(icon, help);
        return;
    }
    // This point lies 13 pixels above the disc's centre at (15, 15), outside the radius of 12
    // searched for text below.
    QCOMPARE(QColor(icon.pixel(15, 2)), QColor(Qt::red));
    // White text inside the disc.
    int white = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (QLineF(x, y, 15, 15).length() < 12 && QColor(icon.pixel(x, y)) == QColor(Qt::white))
                ++white;
    QVERIFY(white > 0);
    // Nothing painted outside the square: the help picture itself there.
    QCOMPARE(icon.copy(30, 30, 49, 49), help.copy(30, 30, 49, 49));
    // Static because badge() is called anew for each row. The contains() tests let a row run
    // alone, without the one before it.
    static QMap<int, QImage> seen;
    seen.insert(count, icon);
    if (count == 10 && seen.contains(9))
        QCOMPARE(icon, seen.value(9)); // both "9+"
    if (count == 9 && seen.contains(8))
        QVERIFY(icon != seen.value(8));
    const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
    if (!grab.isEmpty())
        window->findChild<QToolButton*>(QStringLiteral("qtbHelp"))
            ->grab()
            .save(grab + QStringLiteral("/help-button-%1.png").arg(count));
}

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(tst_HelpMenu)
#include "tst_helpmenu.moc"
