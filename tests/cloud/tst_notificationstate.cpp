/*
 * Tests the stored notification state, the count of new notifications, the help addresses and the
 * badge drawing through their public functions. Each data function fills a table of rows, and Qt
 * Test runs the test of the same name once per row, which reads its values by column name with
 * QFETCH. State tests work in their own temporary folder and badge tests on an image in memory, so
 * these leave nothing for one another.
 */
#include "cloud/notificationstate.h"
#include "core/config.h"
#include "tests/support/testhome.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Sets the id and the creation date and nothing else, so the results below can depend on these two
// alone.
NotificationEntry entry(int id, const QDateTime& created)
{
    NotificationEntry e;
    e.idNotification = id;
    e.creationDate = created;
    return e;
}

// Fixed and in UTC, so that comparisons do not shift with the time zone or the clock of the
// computer running the test.
const QDateTime T0(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
} // namespace

// A user's notification state on this computer, the new-notification count,
// the maker's pages and the help button's badges.
class tst_NotificationState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestHome::setUp(); }
    void countNew_data();
    void countNew();
    void dismissedPersistAndFilter();
    void stateFileInDatabaseFolder();
    void pages_data();
    void pages();
    void openable_data();
    void openable();
    void badge_data();
    void badge();
    void updateDot();
};

void tst_NotificationState::countNew_data()
{
    QTest::addColumn<QDateTime>("lastSeen");
    QTest::addColumn<int>("expected");
    // An invalid date stands for a list never opened. countNew gets no list of dismissed ids, so
    // dismissing an entry cannot lower the count.
    QTest::newRow("never opened: all, dismissed too") << QDateTime() << 3;
    // 90 s is past the entry at T0 but before those at 3600 s and 7200 s, hence 2.
    QTest::newRow("opened after the first") << T0.addSecs(90) << 2;
    QTest::newRow("opened after all") << T0.addDays(1) << 0;
    // The comparison is strict: the entry created exactly at 3600 s counts as seen, which leaves
    // the one at 7200 s.
    QTest::newRow("opened at the same time as one") << T0.addSecs(3600) << 1;
}

void tst_NotificationState::countNew()
{
    QFETCH(QDateTime, lastSeen);
    QFETCH(int, expected);
    const QList<NotificationEntry> entries = { entry(1, T0), entry(2, T0.addSecs(3600)), entry(3, T0.addSecs(7200)) };
    QCOMPARE(NotificationStateFile::countNew(entries, lastSeen), expected);
}

void tst_NotificationState::dismissedPersistAndFilter()
{
    QTemporaryDir dir;
    {
        // The inner scope destroys this object before the next one is built on the same folder and
        // user, so the values read back must come from what was stored.
        NotificationStateFile state(dir.path(), 11);
        QVERIFY(state.dismissed().isEmpty());
        QVERIFY(!state.lastSeen().isValid());
        QVERIFY(state.dismiss(7));
        QVERIFY(state.dismiss(3));
        state.setLastSeen(T0);
    }
    NotificationStateFile again(dir.path(), 11);
    // Ids come back in the order of dismissal, 7 then 3, not sorted.
    QCOMPARE(again.dismissed(), QList<int>({ 7, 3 }));
    QCOMPARE(again.lastSeen(), T0);
    // Another user of the computer has his own file.
    QVERIFY(NotificationStateFile(dir.path(), 12).dismissed().isEmpty());
    const QList<NotificationEntry> entries = { entry(3, T0), entry(5, T0), entry(7, T0), entry(9, T0) };
    QList<int> shown;
    for (const NotificationEntry& e : NotificationStateFile::pending(entries, again.dismissed()))
        shown << e.idNotification;
    // Of 3, 5, 7 and 9, the dismissed 3 and 7 drop out and the others keep their order.
    QCOMPARE(shown, QList<int>({ 5, 9 }));
}

void tst_NotificationState::stateFileInDatabaseFolder()
{
    QTemporaryDir dir;
    // Neither level exists yet in the temporary folder, so the constructor has to create the whole
    // path.
    const QString db = dir.filePath(QStringLiteral("BDD/deeper"));
    NotificationStateFile state(db, 42);
    QCOMPARE(state.path(), db + QStringLiteral("/Notifications/42.ini"));
    // Checked before anything is dismissed: the folder must exist from construction on.
    QVERIFY(QFileInfo(db + QStringLiteral("/Notifications")).isDir());
    QVERIFY(state.dismiss(1));
    QVERIFY(QFileInfo::exists(state.path()));
}

void tst_NotificationState::pages_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("faq");
    QTest::addColumn<QString>("tutorials");
    QTest::newRow("French") << QString() << "https://site.test/faq/"
                            << "https://site.test/tutoriels/";
    QTest::newRow("Spanish or Catalan") << "?lang=es"
                                        << "https://site.test/faq/?lang=es"
                                        << "https://site.test/tutoriels/?lang=es";
    QTest::newRow("other") << "?lang=en"
                           << "https://site.test/faq/?lang=en"
                           << "https://site.test/tutoriels/?lang=en";
}

void tst_NotificationState::pages()
{
    QFETCH(QString, suffix);
    QFETCH(QString, faq);
    QFETCH(QString, tutorials);
    // Set before the calls, since the expected addresses are built on it. The base ends with a
    // slash, and the paths must not add a second one.
    KvConfig::set(KvConfig::Key::WebSiteUrl, QStringLiteral("https://site.test/"));
    QCOMPARE(HelpPages::faq(suffix).toString(), faq);
    QCOMPARE(HelpPages::tutorials(suffix).toString(), tutorials);
    // The product page takes no language suffix, so its address is the same in each row.
    QCOMPARE(HelpPages::productPage().toString(), QStringLiteral("https://site.test/le-logiciel-kelvorante-2/"));
}

void tst_NotificationState::openable_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("openable");
    QTest::newRow("https") << "https://www.norva.example/webinaire" << true;
    QTest::newRow("http") << "http://www.norva.example/" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    // The scheme is accepted but the host is empty, so checking the scheme alone would let this
    // row through.
    QTest::newRow("no host") << "https:///chemin" << false;
    QTest::newRow("plain text") << "voir le site" << false;
}

void tst_NotificationState::openable()
{
    QFETCH(QString, url);
    QFETCH(bool, openable);
    QCOMPARE(HelpPages::isOpenable(QUrl(url)), openable);
}

void tst_NotificationState::badge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("painted");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("8") << 8 << true;
    // From 9 on the badge reads "9+", so 8 is the last count shown as itself.
    QTest::newRow("9") << 9 << true;
    QTest::newRow("10") << 10 << true;
}

void tst_NotificationState::badge()
{
    QFETCH(int, count);
    QFETCH(bool, painted);
    QImage help(79, 79, QImage::Format_ARGB32);
    // Filled with opaque black, so a red pixel in the result can only come from the badge.
    help.fill(Qt::black);
    const QImage out = HelpBadges::withCount(help, count);
    QCOMPARE(out.size(), help.size());
    // The disc's rim, and nothing outside the 30 x 30 square.
    QCOMPARE(QColor(out.pixel(15, 2)) == QColor(Qt::red), painted);
    QCOMPARE(QColor(out.pixel(40, 40)), QColor(Qt::black));
    if (count == 9 || count == 10)
        QCOMPARE(out, HelpBadges::withCount(help, 9)); // both "9+"
    // A different image for 8 shows that the figure is drawn too, not just the disc.
    if (count == 8)
        QVERIFY(out != HelpBadges::withCount(help, 9));
    // Images are saved for viewing by eye only when this variable names a folder.
    const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
    if (!grab.isEmpty())
        out.save(grab + QStringLiteral("/help-badge-%1.png").arg(count));
}

void tst_NotificationState::updateDot()
{
    QImage help(79, 79, QImage::Format_ARGB32);
    help.fill(Qt::black);
    const QImage out = HelpBadges::withUpdateDot(help);
    QCOMPARE(QColor(out.pixel(62, 12)), QColor(Qt::red));
    // This point, 12 pixels left of the red one, and the next, 13 pixels below it, must stay
    // black, which bounds the dot on those two sides.
    QCOMPARE(QColor(out.pixel(50, 12)), QColor(Qt::black));
    QCOMPARE(QColor(out.pixel(62, 25)), QColor(Qt::black));
}

QTEST_MAIN(tst_NotificationState)
#include "tst_notificationstate.moc"
