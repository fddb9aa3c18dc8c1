/*
 * Tests what the main window does at its start when the cloud's Logiciel_version table lists
 * published versions. Each test resets the server, writes version rows, prepares the dialog
 * answers and then calls startWindow(), during which the version check runs; rows and answers must
 * therefore be in place before that call. The checks read the recorded boxes, folder requests and
 * opened addresses, the help button's menu and icon, the banner and the files written; one test
 * meets a real message box instead. The storage rig is started once and shared, while answers and
 * window are local to each test.
 */
#include "cloud/notificationstate.h"
#include "cloudstorage/cloud_storage.h"
#include "store/sql_tools.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/storagerig.h"
#include "widgets/dialogseams.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

using namespace MainWindowFixture;

// The start-up's look for newer published versions: notice, download entry,
// dot on the help button, and the offer of a critical version.
class tst_UpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void offer_data();
    void offer();
    void download_data();
    void download();
    void settingAtNewest();
    void nothingNewer();
    void criticalOfferAboveTheSplash();

private:
    // The notices of type "maj" on the banner.
    static QStringList updateNotices(Orvel_Tane& window)
    {
        QStringList texts;
        // The search goes by object name through the whole banner, so notices of other types are
        // left out.
        for (ScrollText* t : window.findChild<messenger*>()->findChildren<ScrollText*>(QStringLiteral("maj")))
            texts << t->text();
        return texts;
    }
    static QImage helpIcon(Orvel_Tane& window)
    {
        return window.findChild<QToolButton*>(QStringLiteral("qtbHelp"))->icon().pixmap(79, 79).toImage();
    }

    // A member, not a local of download(), because the settings written in initTestCase() must
    // keep pointing at a running store for every window built later.
    StorageRig m_storage;
    static QStringList helpEntries(Orvel_Tane& window)
    {
        QStringList out;
        for (QAction* a : window.findChild<QToolButton*>(QStringLiteral("qtbHelp"))->menu()->actions())
            out << a->text();
        return out;
    }
};

void tst_UpdateCheck::initTestCase()
{
    QVERIFY(setUpServer());
    // The window's storage client reads these when the window builds it.
    QVERIFY(m_storage.start());
    m_storage.applyToSettings();
}

// A flag of 1 brings the offer from any newer version, a flag of 2 only from the newest. With
// "2,0" the 2 sits on 1.5 while 1.6 is the newest, so no box is expected.
void tst_UpdateCheck::offer_data()
{
    QTest::addColumn<QString>("criticalFlags"); // of 1.5 and 1.6
    QTest::addColumn<bool>("offered");
    QTest::newRow("none critical") << "0,0" << false;
    QTest::newRow("only the older critical") << "1,0" << true;
    QTest::newRow("the newest marked 2") << "0,2" << true;
    QTest::newRow("the older marked 2") << "2,0" << false;
}

void tst_UpdateCheck::offer()
{
    QFETCH(QString, criticalFlags);
    QFETCH(bool, offered);
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    QVERIFY(addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr.")) != 0);
    const QStringList flags = criticalFlags.split(',');
    // Version 1.1 is critical in every data row, so "none critical" also shows that a version
    // already passed brings no offer. The two-argument arg() fills %1 and %2 in one go: "0,2"
    // gives 1.5 the flag 0 and 1.6 the flag 2.
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("INSERT INTO Logiciel_version (numero_version, critical, url_site_aide, nom_fichier) VALUES "
                       "(1.1, 1, 'https://aide.test/old', 'old.exe'), (1.5, %1, 'https://aide.test/5', 'a.exe'), "
                       "(1.6, %2, 'https://aide.test/6', 'setup-1.6.exe')")
            .arg(flags.at(0), flags.at(1))));
    DialogAnswers answers;
    // Ok accepts the offer, which leads on to the folder request answered next.
    answers.queueBox(QMessageBox::Ok);
    answers.queueFile(QString()); // the folder choice is cancelled: nothing is downloaded or opened
    std::unique_ptr<Orvel_Tane> window = startWindow();
    QVERIFY(window);
    QVERIFY(helpEntries(*window).contains(QStringLiteral("Télécharger la nouvelle version")));
    const QImage icon = window->findChild<QToolButton*>(QStringLiteral("qtbHelp"))->icon().pixmap(79, 79).toImage();
    // The dot lies in the upper right of the 79 by 79 image, so one pixel there tells whether it
    // was drawn. It is expected in every row, offer or not.
    QCOMPARE(QColor(icon.pixel(62, 12)), QColor(Qt::red));
    QStringList offers;
    // Boxes are picked by title, so that another box shown during the start is not counted as an
    // offer.
    for (const DialogAnswers::Box& b : answers.boxes)
        if (b.title == QStringLiteral("Une nouvelle version du KELVORANTE™ est disponible."))
            offers << b.text;
    QCOMPARE(offers.size(), offered ? 1 : 0);
    if (offered) {
        // The offer names the newest version even when the critical one is older: with "1,0" the
        // flag is on 1.5 and the text still says 1.6.
        QVERIFY(
            offers.first().contains(QStringLiteral("(1.60000)")) || offers.first().contains(QStringLiteral("(1.6")));
        QCOMPARE(answers.fileRequests.size(), 1);
        QCOMPARE(answers.fileRequests.first().caption,
            QStringLiteral("Sélectionner un dossier pour télécharger la mise à jour."));
    }
    QVERIFY(answers.openedUrls.isEmpty());
    // With KV_GRAB_DIR set, the button is saved as a picture to look at. The offered rows share
    // one file name, so the last one run remains.
    const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
    if (!grab.isEmpty() && offered)
        window->findChild<QToolButton*>(QStringLiteral("qtbHelp"))->grab().save(grab + QStringLiteral("/help-dot.png"));
}

void tst_UpdateCheck::download_data()
{
    QTest::addColumn<QString>("fileName"); // the newest row's installer
    QTest::addColumn<bool>("stored"); // on the object store
    QTest::addColumn<QString>("helpPage"); // the newest row's page
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("helpOpened");
    QTest::newRow("written") << "setup-1.6.exe" << true << "https://aide.test/6" << true << true;
    // Needs a name of its own: the test does not remove what earlier rows put on the store, so
    // setup-1.6.exe may still be there.
    QTest::newRow("not on the store") << "missing-1.6.exe" << false << "https://aide.test/6" << false << false;
    // The object is stored under its plain name, so a file that is not written means the name was
    // refused, not that the object was missing.
    QTest::newRow("name with a folder") << "../setup-1.6.exe" << true << "https://aide.test/6" << false << false;
    // The installer is still written and its folder opened; only the page is held back, because
    // its address is a local file.
    QTest::newRow("page not a web address") << "setup-1.6.exe" << true << "file:///etc/passwd" << true << false;
}

// The critical offer accepted: the folder asked for, the installer written
// there, then the version's page and the folder opened; a download that fails
// opens nothing.
void tst_UpdateCheck::download()
{
    QFETCH(QString, fileName);
    QFETCH(bool, stored);
    QFETCH(QString, helpPage);
    QFETCH(bool, written);
    QFETCH(bool, helpOpened);
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    QVERIFY(addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr.")) != 0);
    // The critical flag is on 1.5 but the installer and page expected are those of 1.6. The values
    // go through quoted() since they are placed in the SQL text as literals.
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("INSERT INTO Logiciel_version (numero_version, critical, url_site_aide, nom_fichier) VALUES "
                       "(1.5, 1, 'https://aide.test/5', 'a.exe'), (1.6, 0, %1, %2)")
            .arg(quoted(helpPage), quoted(fileName))));
    // 13 bytes repeated 4000 times make 52,000 bytes, so a cut or reordered download shows in the
    // comparison below.
    const QByteArray installer = QByteArray("MZ setup 1.6 ").repeated(4000);
    const QString plainName = QFileInfo(fileName).fileName();
    if (stored)
        m_storage.store.server()->putObject(cloud_storage::SoftwareBucket, plainName, installer);
    QTemporaryDir folder;
    DialogAnswers answers;
    answers.queueBox(QMessageBox::Ok);
    answers.queueFile(folder.path());
    std::unique_ptr<Orvel_Tane> window = startWindow();
    QVERIFY(window);
    // The folder is asked for in every row, also where the name is then refused or the object is
    // missing.
    QCOMPARE(answers.fileRequests.size(), 1);
    QCOMPARE(answers.fileRequests.first().kind, DialogAnswers::FileKind::Directory);
    QFile file(folder.filePath(plainName));
    QCOMPARE(file.exists(), written);
    if (written) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), installer);
    }
    // The list comparison is sensitive to order: the version's page comes first, then the folder.
    // When nothing was written the list stays empty.
    QList<QUrl> expected;
    if (helpOpened)
        expected << QUrl(helpPage);
    if (written)
        expected << QUrl::fromLocalFile(folder.path());
    QCOMPARE(answers.openedUrls, expected);
    // Nothing but the installer goes into the folder, and nothing above it.
    QVERIFY(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size() <= 1);
    // "../setup-1.6.exe" joined to the chosen folder as it stands would land here, in the parent
    // directory. A file of that name left there beforehand also fails this check.
    QVERIFY(!QFileInfo::exists(QFileInfo(folder.path()).dir().filePath(plainName)));
}

// A setting "Version" already at the newest published version: the notice,
// the download entry and the dot, but no offer.
void tst_UpdateCheck::settingAtNewest()
{
    QVERIFY(resetServer());
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("INSERT INTO Logiciel_version (numero_version, critical, url_site_aide, nom_fichier) VALUES "
                       "(1.5, 1, 'https://aide.test/5', 'a.exe'), (1.6, 1, 'https://aide.test/6', 'setup.exe')")));
    // The first run comes between the start's reading of the setting and the
    // check: it restores the company as the first-run dialogs would, and moves
    // the setting to the newest version.
    const auto standIn = Orvel_Tane::firstRunStandIn;
    // The window is looked up among the top-level widgets because this runs inside startWindow(),
    // before the local variable below holds it.
    Orvel_Tane::firstRunStandIn = [](const QString&) {
        if (!addCompany(true))
            return false;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<Orvel_Tane*>(top)) {
                window->sqlTools()->setLogin(Login);
                window->sqlTools()->setCredential(Credential);
            }
        QSettings().setValue(KvConfig::name(KvConfig::Key::Version), QStringLiteral("1.6"));
        return true;
    };
    DialogAnswers answers;
    std::unique_ptr<Orvel_Tane> window = startWindow();
    Orvel_Tane::firstRunStandIn = standIn;
    QVERIFY(window);
    QCOMPARE(QSettings().value(KvConfig::name(KvConfig::Key::Version)).toString(), QStringLiteral("1.6"));
    QVERIFY(helpEntries(*window).contains(QStringLiteral("Télécharger la nouvelle version")));
    QCOMPARE(QColor(helpIcon(*window).pixel(62, 12)), QColor(Qt::red));
    const QStringList notices = updateNotices(*window);
    // Two newer versions, 1.5 and 1.6, give one notice, not one each.
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.first().startsWith(QStringLiteral("Une nouvelle version du logiciel KELVORANTE™ est disponible.")));
    QVERIFY(notices.first().contains(KvConfig::get(KvConfig::Key::WebSiteUrl).toString()));
    // Both rows are critical, so the missing box comes from the setting at 1.6 and not from the
    // flags.
    QVERIFY(answers.boxes.isEmpty());
    QVERIFY(answers.fileRequests.isEmpty());
    // The entry opens the product page.
    QVERIFY(answers.openedUrls.isEmpty());
    QAction* download = window->findChild<QAction*>(QStringLiteral("downloadNewVersion"));
    QVERIFY(download);
    download->trigger();
    QCOMPARE(answers.openedUrls, QList<QUrl> { HelpPages::productPage() });
}

void tst_UpdateCheck::nothingNewer()
{
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    QVERIFY(addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr.")) != 0);
    // Versions compare as decimal numbers: 1.201 lies below 1.5, which offer() expects to be
    // newer. Compared part by part, 201 would exceed 5 and 1.201 would count as newer too.
    QVERIFY(TestDbServer::execCloud(QStringLiteral("INSERT INTO Logiciel_version (numero_version, critical) VALUES "
                                                   "(1.0, 1), (1.201, 1)")));
    DialogAnswers answers;
    std::unique_ptr<Orvel_Tane> window = startWindow();
    QVERIFY(window);
    QVERIFY(!helpEntries(*window).contains(QStringLiteral("Télécharger la nouvelle version")));
    QVERIFY(answers.boxes.isEmpty());
}

// The critical offer comes while the start still waits for the cloud, the
// splash on screen: a real box, never under the splash (which stays above
// every window).
void tst_UpdateCheck::criticalOfferAboveTheSplash()
{
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    QVERIFY(addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr.")) != 0);
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("INSERT INTO Logiciel_version (numero_version, critical, url_site_aide, nom_fichier) VALUES "
                       "(1.6, 1, 'https://aide.test/6', 'setup-1.6.exe')")));
    DialogPoller<QMessageBox> poller;
    QString title;
    QStringList splashesShown;
    // Queued before the start because the box appears while startWindow() is still running. The
    // locals captured by reference are declared outside that call and outlive it.
    poller.queue([&](QMessageBox& box) {
        title = box.windowTitle();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("startSplash") && top->isVisible())
                splashesShown << top->objectName();
        // Declining closes the box, so the start can go on and no folder is asked for.
        box.reject();
    });
    std::unique_ptr<Orvel_Tane> window = startWindow();
    QVERIFY(window);
    // Checked before the splash list: had no box appeared, the handler would not have run and the
    // empty list would prove nothing.
    QCOMPARE(poller.shown, 1);
    QCOMPARE(title, QStringLiteral("Une nouvelle version du KELVORANTE™ est disponible."));
    QVERIFY2(splashesShown.isEmpty(), qPrintable(splashesShown.join(QLatin1Char(' '))));
}

QTEST_MAIN(tst_UpdateCheck)
#include "tst_updatecheck.moc"
