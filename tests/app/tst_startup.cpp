// The main window's real start-up and close, on a database folder unpacked
// from the build's BDD.zip (copied beside this program) in a temporary home,
// its server reached through the folder's socket.
#include "app/localdbserver.h"
#include "app/loghandler.h"
#include "app/orvel_tane.h"
#include "core/config.h"
#include "core/constants.h"
#include "core/progress.h"
#include "dispatch/ui/printer.h"
#include "resources/resources.h"
#include "store/dbsettings.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"
#include "tests/app/apptestutil.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/support/onworker.h"
#include "tests/support/socketpaths.h"
#include "tests/support/testhome.h"
#include "tests/support/timebounds.h"
#include "widgets/dialogseams.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <signal.h>
#include <sys/stat.h>

// Builds the real main window again and again on one database folder, starting and stopping the
// folder's own server, and checks the boxes, settings, log, file modes and exit codes that each
// start or close leaves. Qt Test runs the slots in declaration order, and the order matters: the
// first start unpacks the folder, the second puts a marker file in it, and later tests look for
// that marker. Tests that rename, rewrite or hold something put it back at their end, because the
// next test starts on the same folder, settings and ports.
class TestStartup : public QObject
{
    Q_OBJECT
private:
    // Path of the database folder that the tests share, without a trailing slash. It is set once
    // in initTestCase, after the home has been redirected, and the folder itself exists only from
    // the first start on.
    QString m_dbPath;
    int m_port = 0;

    // Signal 0 delivers nothing and only asks whether the process exists. The test for a positive
    // pid matters because kill() takes 0 and negative numbers as process groups, and 0 is what an
    // empty pid file parses to. A zombie still counts as alive here, hence isZombie.
    static bool processAlive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

    // Reads the state letter from /proc/<pid>/stat, where the program name stands in parentheses
    // and may itself hold blanks or parentheses, so the last ')' is the one to find. In "812
    // (mysqld) Z 1" it is at index 11 and the state at 13, which is close + 2. With empty text
    // lastIndexOf gives -1 and the answer is false.
    static bool isZombie(qint64 pid)
    {
        const QByteArray stat = AppTestUtil::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const int close = stat.lastIndexOf(')');
        return close > 0 && stat.mid(close + 2, 1) == "Z";
    }

    // Closes the window the way the user does and checks that the server is gone.
    void closeAndCheckStopped(std::unique_ptr<Orvel_Tane> window)
    {
        // Taken before the close, since a server that stops in order may remove its pid file.
        const qint64 pid = AppTestUtil::readAll(m_dbPath + QStringLiteral("/run/mysqld.pid")).trimmed().toLongLong();
        // A failed check in this helper returns from the helper alone; the calling test goes on to
        // its next line, so nothing after the call should count on the server being stopped.
        QVERIFY(processAlive(pid));
        // No waiting loop follows, on purpose: the close must not return before the server has
        // ended, and a stop left running in the background would fail the next check.
        window->close();
        // A server started again after a loss is no child of the test: it
        // may stay a zombie until the system reaps it.
        QVERIFY(!processAlive(pid) || isZombie(pid));
        // The pid alone would miss another server started meanwhile on the same folder, so the
        // socket must be silent too.
        QVERIFY(!localDbSocketAnswers(m_dbPath));
        window.reset();
        // The server writes this line last when it shuts down in order; one that was killed leaves
        // its log without it. The text is trimmed because endsWith would otherwise meet the final
        // newline, and the last 200 bytes serve as the failure message.
        const QByteArray serverLog = AppTestUtil::readAll(m_dbPath + QStringLiteral("/mysqld.log")).trimmed();
        QVERIFY2(serverLog.endsWith("Shutdown complete"), serverLog.right(200).constData());
    }

    qint64 serverPid() const
    {
        // An empty or unreadable number gives 0, which processAlive answers with false.
        return AppTestUtil::readAll(m_dbPath + QStringLiteral("/run/mysqld.pid")).trimmed().toLongLong();
    }

    // A company, user 1 and three of his cases; the window started and user 1 logged in.
    std::unique_ptr<Orvel_Tane> loggedInWindow()
    {
        // The start comes before the rows because it brings up the server that
        // execOnFolderDatabase talks to. Every failure gives a null pointer, since QVERIFY cannot
        // be used in a function that returns a value; callers check the window themselves.
        auto window = MainWindowFixture::startWindow(60000);
        if (!window)
            return nullptr;
        // Rows of earlier tests are deleted first, so the three cases are the whole list and
        // callers can compare exact button counts. The user's id is set to 1 because clickUser
        // below asks for that number.
        if (!AppTestUtil::execOnFolderDatabase(m_dbPath,
                { QStringLiteral("DELETE FROM fiche"), QStringLiteral("DELETE FROM utilisateur"),
                    QStringLiteral("DELETE FROM societe"),
                    QStringLiteral("INSERT INTO societe (nom) VALUES ('Cabinet Roux')"),
                    QStringLiteral(
                        "INSERT INTO utilisateur (idUtilisateur, nom, prenom, idSociete, idCloud) VALUES (1, "
                        "'Roux', 'Léa', 1, 5)"),
                    QStringLiteral(
                        "INSERT INTO fiche (idUser, avancement, nom, prenom) VALUES (1, 0, 'Patient', 'Un'), "
                        "(1, 0, 'Patient', 'Deux'), (1, 0, 'Patient', 'Trois')") }))
            return nullptr;
        // The rows were written past the window, on another connection, so the user page is asked
        // for again before the click on user 1.
        window->ShowUserSelectionWidget();
        if (!MainWindowFixture::clickUser(*window, 1))
            return nullptr;
        return window;
    }

    // Searches as a person would, with a text and the Return key. Tab 0 is chosen first because
    // the form starts on tab 1, the archive. Both widgets must exist under these names, as the
    // pointers are used without a check.
    static void search(Orvel_Tane& window, const QString& text)
    {
        window.findChild<QTabWidget*>(QStringLiteral("fichewidget"))->setCurrentIndex(0);
        auto* edit = window.findChild<QLineEdit*>(QStringLiteral("searchCours"));
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // SIGKILL cannot be caught, so the server ends without its shutdown work, as after a crash.
    // kill() returns before the process is gone, hence the wait of up to 10 seconds; a zombie
    // counts as gone because it no longer serves anyone.
    static void killServer(qint64 pid)
    {
        QVERIFY(processAlive(pid));
        QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid) || isZombie(pid), 10000);
    }

private slots:
    void initTestCase()
    {
        // Comes before anything that asks for a path or a setting, so that the documents folder
        // and the settings file are found in the test's home and not in the person's.
        TestHome::setUp();
        kvInitResources();
        MainWindowFixture::pointDevicesAtLoopback();
        // A start without a company goes straight to the user page here.
        Orvel_Tane::firstRunStandIn = [](const QString&) { return true; };
        // A failure in initTestCase makes Qt Test skip all the test functions, which would
        // otherwise each fail on a folder that was never unpacked.
        if (!QFile::exists(Orvel_Tane::databaseArchivePath()))
            QFAIL("the build made no BDD.zip");
        m_dbPath = DocumentsBaseDir() + QStringLiteral("BDD");
        // The port of older versions, configured still: nothing may reach it.
        m_port = AppTestUtil::freeLoopbackPort();
        QVERIFY(m_port > 0);
        qputenv("KV_LOCAL_DB_PORT", QByteArray::number(m_port));
        // The camera and mobile-app ports of this test's own, beside the other
        // programs of the machine (a busy camera port ends the program).
        QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        // Every key gets a port from a call of its own. busyCameraPortEndsTheStart later reads the
        // data port back from the settings and occupies it.
        for (const char* key : { "Wifi/commandPort", "Wifi/replyPort", "Wifi/dataPort", "MobileApp/port" })
            settings.setValue(QLatin1String(key), AppTestUtil::freeLoopbackPort());
        // Written out now, so that the file exists with these ports before the first window is
        // built.
        settings.sync();
        // Sends Qt's messages through the program's own handler; the tests below look for the
        // start's lines in the file at logFilePath().
        qInstallMessageHandler(logMessageHandler);
    }

    void cleanupTestCase() { qInstallMessageHandler(nullptr); }

    void folderAction_data()
    {
        QTest::addColumn<bool>("withData");
        // The negative numbers and 0 follow the row names: -1 for no folder, -2 for a missing
        // version file, 0 for a content that is not a number. With -2 the data folder decides:
        // without it the folder is unpacked, with it the database counts as damaged and must not
        // be overwritten.
        QTest::addColumn<int>("version");
        // The enum travels as int, so the column needs no metatype declaration for DbFolderAction.
        QTest::addColumn<int>("action");
        QTest::newRow("installed") << true << 1 << int(DbFolderAction::Keep);
        QTest::newRow("newer") << true << 3 << int(DbFolderAction::Keep);
        QTest::newRow("no folder") << false << -1 << int(DbFolderAction::Unpack);
        QTest::newRow("only the log") << false << -2 << int(DbFolderAction::Unpack);
        QTest::newRow("database, no version file") << true << -2 << int(DbFolderAction::Damaged);
        QTest::newRow("database, version not a number") << true << 0 << int(DbFolderAction::Damaged);
    }

    void folderAction()
    {
        QFETCH(bool, withData);
        QFETCH(int, version);
        QFETCH(int, action);
        // The version is handed to the function and not read from this folder, so only the
        // presence of "data" varies here. The row "no folder" therefore runs on a folder that
        // exists and is empty.
        QTemporaryDir dir;
        if (withData)
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data")));
        QCOMPARE(int(chooseDbFolderAction(dir.path(), version)), action);
    }

    void firstStartUnpacksAndStartsServer()
    {
        // Made before the window, so that boxes shown during the start are collected here too; the
        // empty list below then says that the whole start asked and reported nothing.
        DialogAnswers answers;
        auto window = MainWindowFixture::startWindow(60000);
        QVERIFY(window);
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(readInstalledDbVersion(m_dbPath), 1);
        QVERIFY(localDbSocketAnswers(m_dbPath));

        // Without arguments QSettings follows the organisation and application names of the
        // running program. initTestCase, which runs before any window is built, has to name both
        // itself.
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("Version")).toString(), QStringLiteral("1.201"));
        QVERIFY(!settings.value(QStringLiteral("DateInstall")).toString().isEmpty());
        QCOMPARE(settings.value(QStringLiteral("InstallPath")).toString(), QCoreApplication::applicationDirPath());

        const QByteArray log = AppTestUtil::readAll(logFilePath());
        // Only the presence of these lines is checked, not their order. The blanks are part of the
        // text, including the two after "Register :".
        for (const char* line : { " - Internal version: ", " - Register :  1.201",
                 " - Installed DB version : ", " - Number of extracted files : ", " - Local DB server ready : true" })
            QVERIFY2(log.contains(line), line);
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("label_societe_name"))->text(),
            QStringLiteral("Aucune société enregistrée"));
        QVERIFY(!window->findChild<QWidget*>(QStringLiteral("principalWidget"))->isVisible());
        // The form as it starts: the archive tab current, nothing to compare,
        // search texts of 30 characters at most.
        QCOMPARE(window->findChild<QTabWidget*>(QStringLiteral("fichewidget"))->currentIndex(), 1);
        QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("qpbCompareFiles"))->isEnabled());
        for (const char* name : { "searchCours", "searchtermine" })
            QCOMPARE(window->findChild<QLineEdit*>(QLatin1String(name))->maxLength(), 30);
        // isHidden() is true only for a widget hidden itself, whereas isVisible() would also be
        // false when just a parent is not shown.
        QVERIFY(window->findChild<QProgressBar*>()->isHidden());

        // The folder and what the program keeps in it are the account's alone;
        // the account has this installation's own password.
        for (const QString& folder : { DocumentsBaseDir(), m_dbPath, m_dbPath + QStringLiteral("/exchange") })
            QVERIFY2(AppTestUtil::fileMode(folder) == 0700, qPrintable(folder));
        QCOMPARE(AppTestUtil::fileMode(logFilePath()), 0600);
        QCOMPARE(AppTestUtil::fileMode(settings.fileName()), 0600);
        QVERIFY(DbSettings::hasOwnLocalPassword());
        QVERIFY(AppTestUtil::accountOpens(m_dbPath, DbSettings::localPassword()));
        // Both halves are needed: the own password must open the account, and the one that all
        // installations shared must no longer do so.
        QVERIFY(!AppTestUtil::accountOpens(m_dbPath, AppTestUtil::FixedLocalPassword));

        closeAndCheckStopped(std::move(window));
    }

    // The settings hold secrets (the mail account's password, the local
    // account's): after a start their file and folder are the account's
    // alone, also when an earlier version left them open to every account,
    // and they stay so through the start's and the close's own writes.
    void settingsAreTheAccountsAlone_data()
    {
        // Octal file modes as stat reports them: 0644 lets every account read the file and 0755
        // lets every account list the folder, while 0600 and 0700 leave both to the owner. The
        // second row makes sure that modes already right are not changed.
        QTest::addColumn<int>("fileFound");
        QTest::addColumn<int>("folderFound");
        QTest::newRow("found open to every account") << 0644 << 0755;
        QTest::newRow("found owner-only") << 0600 << 0700;
    }
    void settingsAreTheAccountsAlone()
    {
        QFETCH(int, fileFound);
        QFETCH(int, folderFound);
        const QString file = QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).fileName();
        const QString folder = QFileInfo(file).absolutePath();
        // The file is there from initTestCase and the earlier starts; without it chmod would have
        // nothing to widen.
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(fileFound)) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderFound)) == 0);
        auto window = MainWindowFixture::startWindow(60000);
        QVERIFY(window);
        QCOMPARE(AppTestUtil::fileMode(file), 0600);
        QCOMPARE(AppTestUtil::fileMode(folder), 0700);
        closeAndCheckStopped(std::move(window));
        // Checked again after the close because the window may write settings while it ends, and a
        // write that replaces the file could bring a wider mode back.
        QCOMPARE(AppTestUtil::fileMode(file), 0600);
    }

    // An archive folder shared with another account, or a folder of the
    // person's: the start removes what this installation left while painting
    // and nothing else, follows no link, and the window answers meanwhile.
    void startSweepsOnlyItsOwnLeftovers()
    {
        QTemporaryDir shared;
        QTemporaryDir elsewhere;
        const QString month = shared.filePath(QStringLiteral("5/Léa Roux/2026-01"));
        QVERIFY(QDir().mkpath(month));
        // A short process is run to its end just to get a pid that no longer belongs to a running
        // program. The painting files made with it then look like those of a program that stopped
        // halfway, not of one still at work.
        QProcess child;
        child.start(QStringLiteral("true"), QStringList());
        QVERIFY(child.waitForStarted());
        // Must be read between the start and waitForFinished, because QProcess gives 0 as the pid
        // once the process has ended.
        const qint64 ended = child.processId();
        QVERIFY(child.waitForFinished());
        const QString own
            = ArchiveCopy::paintingPath(month + QStringLiteral("/2026-01-02 10-00-00 Roux_Lea.pdf"), ended);
        // Same folder, same kind of name and same ended pid as the first file. Only the owner,
        // changed further down, sets it apart, so a sweep that judged by name alone would remove
        // it.
        const QString otherAccount = ArchiveCopy::paintingPath(month + QStringLiteral("/2026-01-02 10-00-01 B.pdf"), ended);
        // Ends in ".part" like an unfinished download but was not named by paintingPath, so it
        // belongs to the person and has to stay.
        const QString download = month + QStringLiteral("/facture.pdf.part");
        const QString link = ArchiveCopy::paintingPath(month + QStringLiteral("/2026-01-02 10-00-02 C.pdf"), ended);
        const QString target = elsewhere.filePath(QStringLiteral("kept.pdf"));
        // The link is left out of this loop: opening it for writing would go through to the
        // target. It is made afterwards, when the target exists.
        for (const QString& path : { own, otherAccount, download, target }) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n");
        }
        QVERIFY(QFile::link(target, link));
        // Giving a file to another account takes a privilege that ordinary accounts lack, so this
        // check fails unless the test runs as root or with that right.
        QCOMPARE(::chown(QFile::encodeName(otherAccount).constData(), 4242, 4242), 0);
        // Set before the window is built, as the sweep belongs to the start.
        KvConfig::set(KvConfig::Key::ArchivePath, shared.path());
        auto window = MainWindowFixture::startWindow(60000);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(own), int(TimeBounds::CloseMs));
        // The first file's removal does not show that the sweep is over. Waiting until the thread
        // pool is idle keeps the next checks from passing merely because the sweep had not reached
        // those files yet.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(int(TimeBounds::CloseMs)));
        for (const QString& path : { otherAccount, download, target })
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // isSymLink() looks at the link itself, while exists() would follow it to the target,
        // which the loop above has already checked.
        QVERIFY(QFileInfo(link).isSymLink());
        closeAndCheckStopped(std::move(window));
        // The temporary folder goes away with this test, so the setting must not point at it in
        // later starts.
        KvConfig::remove(KvConfig::Key::ArchivePath);
    }

    void secondStartKeepsTheFolder()
    {
        // A date that no start today would write: if the second start counted as an installation,
        // the value would change and show it.
        QSettings().setValue(QStringLiteral("DateInstall"), QStringLiteral("01/02/2020"));
        const QByteArray marker("kept");
        // The marker stays in the folder after this test, and damagedVersionOverwritesNothing
        // looks for it again. Keep it there, and keep this test before that one.
        QFile f(m_dbPath + QStringLiteral("/data/kept.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(marker);
        f.close();

        DialogAnswers answers;
        auto window = MainWindowFixture::startWindow(60000);
        QVERIFY(window);
        QVERIFY(answers.boxes.isEmpty());
        // The count runs over the whole log, the earlier tests' starts included: one unpacking by
        // the first start and none since.
        QCOMPARE(AppTestUtil::readAll(logFilePath()).count(" - Number of extracted files : "), 1);
        QCOMPARE(QSettings().value(QStringLiteral("DateInstall")).toString(), QStringLiteral("01/02/2020"));
        QCOMPARE(AppTestUtil::readAll(f.fileName()), marker);
        closeAndCheckStopped(std::move(window));
    }

    // A data folder of the version before: the account with the password
    // that every installation had, a server free to read and write any file,
    // folders open to every account. The next start moves it over, rows kept.
    void olderFolderIsMovedOver()
    {
        QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        {
            // The server is run here without the window, so that the folder can be turned back
            // into the older state. It is stopped before the block ends, since its option file and
            // launcher are edited next and a QProcess should not be destroyed while its process
            // runs.
            QProcess server;
            QVERIFY(startLocalDbServer(server, m_dbPath));
            QVERIFY(AppTestUtil::execOnFolderDatabase(m_dbPath,
                { QStringLiteral("DELETE FROM fiche"),
                    QStringLiteral("INSERT INTO fiche (idUser, avancement, nom, prenom) VALUES (1, 0, 'Avant', 'Un'), "
                                   "(1, 4, 'Avant', 'Deux')") }));
            bool ok = false;
            // The database server treats the same name at two hosts as two accounts, each with its
            // own password, so both are changed.
            AppTestUtil::execAsFolderAdmin(m_dbPath,
                { QStringLiteral("ALTER USER 'OrvelTane'@'127.0.0.1' IDENTIFIED BY '%1'")
                        .arg(AppTestUtil::FixedLocalPassword),
                    QStringLiteral("ALTER USER 'OrvelTane'@'localhost' IDENTIFIED BY '%1'")
                        .arg(AppTestUtil::FixedLocalPassword) },
                &ok);
            QVERIFY(ok);
            // Shows that the old password really worked before the start. Without this the refusal
            // checked later would prove nothing.
            QVERIFY(AppTestUtil::accountOpens(m_dbPath, AppTestUtil::FixedLocalPassword));
            QVERIFY(stopLocalDbServer(server, m_dbPath));
        }
        // The setting held nothing: the built-in value was the password.
        settings.remove(QStringLiteral("Database/localPassword"));
        settings.sync();
        // The older option file is made from the present one by dropping the layout line and
        // emptying secure-file-priv. An empty value lifts the restriction, so the server may read
        // and write files in any folder its account can reach.
        QString options = QString::fromUtf8(AppTestUtil::readAll(m_dbPath + QStringLiteral("/my.cnf")));
        options.remove(QRegularExpression(QStringLiteral("# layout[^\n]*\n")));
        options.replace(
            QRegularExpression(QStringLiteral("secure-file-priv=[^\n]*")), QStringLiteral("secure-file-priv="));
        QFile cnf(m_dbPath + QStringLiteral("/my.cnf"));
        QVERIFY(cnf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cnf.write(options.toUtf8());
        cnf.close();
        QVERIFY(QDir(m_dbPath + QStringLiteral("/exchange")).removeRecursively());
        // Its launcher writes such an option file.
        const QString launcherPath = m_dbPath + QStringLiteral("/bin/kv-db-common");
        QString launcher = QString::fromUtf8(AppTestUtil::readAll(launcherPath));
        // replace() does nothing and says nothing when its text is absent. This check fails the
        // test if the launcher's wording changes, instead of letting it go on with a launcher that
        // is not old at all.
        QVERIFY(launcher.contains(QStringLiteral("secure-file-priv=\"$kv_dir/exchange\"")));
        launcher.replace(QStringLiteral("secure-file-priv=\"$kv_dir/exchange\""), QStringLiteral("secure-file-priv="));
        launcher.replace(
            QRegularExpression(QStringLiteral("KV_LAYOUT=\"[^\"]*\"")), QStringLiteral("KV_LAYOUT=\"# 1\""));
        QFile oldLauncher(launcherPath);
        QVERIFY(oldLauncher.open(QIODevice::WriteOnly | QIODevice::Truncate));
        oldLauncher.write(launcher.toUtf8());
        oldLauncher.close();
        // Together these flags make mode 0755. The log file below gets 0644, and the checks after
        // the start expect 0700 and 0600 in their place.
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        for (const QString& folder : { DocumentsBaseDir(), m_dbPath, m_dbPath + QStringLiteral("/run") })
            QVERIFY(QFile::setPermissions(folder, open));
        QVERIFY(QFile::setPermissions(logFilePath(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

        DialogAnswers answers;
        auto window = MainWindowFixture::startWindow(60000);
        QVERIFY(window);
        QVERIFY(answers.boxes.isEmpty());
        QVERIFY(!AppTestUtil::accountOpens(m_dbPath, AppTestUtil::FixedLocalPassword));
        QVERIFY(DbSettings::hasOwnLocalPassword());
        QVERIFY(AppTestUtil::accountOpens(m_dbPath, DbSettings::localPassword()));
        QSqlDatabase db = AppTestUtil::openFolderDatabase(
            QStringLiteral("tst_older"), m_dbPath, QStringLiteral("OrvelTane"), DbSettings::localPassword());
        {
            // The inner block ends the query before the connection is closed and removed.
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT GROUP_CONCAT(prenom ORDER BY idFiche) FROM fiche")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("Un,Deux"));
            // The server now writes only into the exchange folder.
            QVERIFY(q.exec(QStringLiteral("SELECT @@GLOBAL.secure_file_priv")) && q.next());
            // The server reports the resolved path with a slash at its end, hence canonicalPath()
            // and the added "/exchange/".
            QCOMPARE(q.value(0).toString(), QDir(m_dbPath).canonicalPath() + QStringLiteral("/exchange/"));
            // The statement has to fail: its target is the documents folder, which lies outside
            // the exchange folder.
            QVERIFY(!q.exec(QStringLiteral("SELECT 1 INTO OUTFILE '%1moved.txt'").arg(DocumentsBaseDir())));
        }
        db.close();
        // Drops the last handle on the connection; removeDatabase warns and leaves queries
        // unusable while a copy is still held.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_older"));
        for (const QString& folder : { DocumentsBaseDir(), m_dbPath, m_dbPath + QStringLiteral("/exchange") })
            QVERIFY2(AppTestUtil::fileMode(folder) == 0700, qPrintable(folder));
        QCOMPARE(AppTestUtil::fileMode(logFilePath()), 0600);
        // The start has to replace the launcher as well, or the next launch would write the open
        // option file again.
        QVERIFY(AppTestUtil::readAll(launcherPath).contains("secure-file-priv=\"$kv_dir/exchange\""));
        closeAndCheckStopped(std::move(window));
    }

    void helpLanguageSuffix_data()
    {
        // An empty suffix means that the address stays as it is, which is the French case whatever
        // the country. Catalan is expected to get the Spanish help, and both German and the plain
        // "C" locale get the English one.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("French") << "fr_FR" << QString();
        QTest::newRow("Belgian French") << "fr_BE" << QString();
        QTest::newRow("Spanish") << "es_ES"
                                 << "?lang=es";
        QTest::newRow("Catalan") << "ca_ES"
                                 << "?lang=es";
        QTest::newRow("German") << "de_DE"
                                << "?lang=en";
        QTest::newRow("no country") << "C"
                                    << "?lang=en";
    }

    void helpLanguageSuffix()
    {
        QFETCH(QString, locale);
        QFETCH(QString, suffix);
        QCOMPARE(Orvel_Tane::helpLanguageSuffix(locale), suffix);
    }

    // The header's help menu, logout back to the user page, and a close that
    // waits while the window is busy or disabled.
    void helpMenuLogoutAndRefusedClose()
    {
        DialogAnswers answers;
        auto window = MainWindowFixture::startWindow(60000);
        QVERIFY(window);

        auto* help = window->findChild<QToolButton*>(QStringLiteral("qtbHelp"));
        QVERIFY(help && help->menu());
        QStringList entries;
        // Collected in menu order, so the comparison below also fails when entries change places
        // or a new one is added.
        for (QAction* action : help->menu()->actions())
            entries.append(action->text());
        QCOMPARE(entries,
            QStringList({ QStringLiteral("FAQ"), QStringLiteral("Tutoriels"),
                QStringLiteral("Version logicielle : 1.201"), QStringLiteral("Notifications") }));

        // As after a login: the case page with two case buttons, one chosen for comparison.
        auto* userPage = window->findChild<QWidget*>(QStringLiteral("UserWidget"));
        auto* casePage = window->findChild<QWidget*>(QStringLiteral("principalWidget"));
        auto* caseList = window->findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContentscours"));
        auto* compare = window->findChild<QPushButton*>(QStringLiteral("qpbCompareFiles"));
        QVERIFY(userPage && casePage && caseList && caseList->layout() && compare);
        userPage->hide();
        casePage->show();
        // QPointer turns null when its object is deleted, which lets the test see that the logout
        // destroys the buttons and does not merely take them out of the layout.
        QPointer<QPushButton> first = new QPushButton(QStringLiteral("1"));
        QPointer<QPushButton> second = new QPushButton(QStringLiteral("2"));
        caseList->layout()->addWidget(first);
        caseList->layout()->addWidget(second);
        // Enabled by hand, so that the check after the logout sees it being turned off and not
        // just its starting state.
        compare->setEnabled(true);

        QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("but_principal_quit")), Qt::LeftButton);
        QVERIFY(userPage->isVisible());
        QVERIFY(!casePage->isVisible());
        QCOMPARE(caseList->layout()->count(), 0);
        // deleteLater() waits for the event loop, which does not run here by itself. Sending the
        // deferred deletions now makes the two pointers below meaningful.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull() && second.isNull());
        QVERIFY(!compare->isEnabled());

        // Busy or disabled: the close is refused and the server keeps running.
        emit window->progress()->loadingStart();
        window->close();
        QVERIFY(localDbSocketAnswers(m_dbPath));
        emit window->progress()->loadingStop();
        window->setUiInactive();
        window->close();
        QVERIFY(localDbSocketAnswers(m_dbPath));
        // Without this the final close would be refused like the two before it and
        // closeAndCheckStopped would fail.
        window->setUiActive();
        QVERIFY(answers.boxes.isEmpty());
        closeAndCheckStopped(std::move(window));
    }

    void damagedVersionOverwritesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("removeFile");
        QTest::newRow("not a number") << QByteArray("garbage") << false;
        QTest::newRow("zero") << QByteArray("0") << false;
        // The empty content doubles as the expected value: the check after the start reads the
        // missing file and compares the result with it.
        QTest::newRow("missing") << QByteArray() << true;
    }

    void damagedVersionOverwritesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, removeFile);
        const QString versionPath = m_dbPath + QStringLiteral("/version");
        // Kept for the end of the test, which writes it back so that the next row and the later
        // tests find an installed version.
        const QByteArray original = AppTestUtil::readAll(versionPath);
        QFile version(versionPath);
        if (removeFile) {
            QVERIFY(version.remove());
        } else {
            QVERIFY(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
            version.write(content);
            version.close();
        }
        // Compared before and after instead of against a fixed number, so the test does not depend
        // on how many starts have unpacked so far.
        const int unpacksBefore = AppTestUtil::readAll(logFilePath()).count(" - Number of extracted files : ");

        DialogAnswers answers;
        auto window = MainWindowFixture::startWindow(60000);
        QVERIFY(window);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
        QVERIFY(answers.boxes.first().text.contains(QStringLiteral("n'a pas été remplacée")));
        QCOMPARE(AppTestUtil::readAll(logFilePath()).count(" - Number of extracted files : "), unpacksBefore);
        QCOMPARE(QFile::exists(versionPath), !removeFile);
        QCOMPARE(AppTestUtil::readAll(versionPath), content);
        // The marker left by secondStartKeepsTheFolder: if the data had been unpacked anew over a
        // cleared folder, it would be gone.
        QCOMPARE(AppTestUtil::readAll(m_dbPath + QStringLiteral("/data/kept.txt")), QByteArray("kept"));
        closeAndCheckStopped(std::move(window));

        // Creates the file again in the row that removed it. The text is on disk once the QFile is
        // destroyed at the end of the function.
        QVERIFY(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
        version.write(original);
    }

    // A table file missing: the start says so in a box and closes, rather
    // than showing an empty list.
    void missingTableFileIsReported()
    {
        const QString table = m_dbPath + QStringLiteral("/data/orvel_tane/fiche.ibd");
        QVERIFY(QFile::exists(table));
        // Moved while no server runs, as the tests before this one have stopped theirs. The table
        // stays known to the database but its file is missing.
        QVERIFY(QFile::rename(table, table + QStringLiteral(".away")));
        {
            DialogAnswers answers;
            // Built directly and not through startWindow, because this start is meant to fail. The
            // box is then awaited in the event loop.
            Orvel_Tane window;
            window.show();
            QTRY_COMPARE_WITH_TIMEOUT(answers.boxes.size(), 1, 60000);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
            QVERIFY2(answers.boxes.first().text.contains(QStringLiteral("endommagée")),
                qPrintable(answers.boxes.first().text));
            QVERIFY(answers.boxes.first().text.contains(QStringLiteral("fiche")));
            QTRY_VERIFY_WITH_TIMEOUT(window.isStopped(), 30000);
            QVERIFY(window.exitCode() != 0);
            QVERIFY(!window.findChild<QWidget*>(QStringLiteral("principalWidget"))->isVisible());
        }
        // Done after the block, when the window is destroyed, so no server of its own meets the
        // file coming back.
        QVERIFY(QFile::rename(table + QStringLiteral(".away"), table));
        QVERIFY(!localDbSocketAnswers(m_dbPath));
        // The file back, the cases are there again.
        DialogAnswers again;
        auto window = MainWindowFixture::startWindow(60000);
        QVERIFY(window);
        QVERIFY(again.boxes.isEmpty());
        closeAndCheckStopped(std::move(window));
    }

    // The server killed under a logged-in window: the next statement starts
    // it again, the search shows the cases, and the close stops the new server.
    void lostServerIsStartedAgain()
    {
        DialogAnswers answers;
        auto window = loggedInWindow();
        QVERIFY(window);
        QCOMPARE(MainWindowFixture::ficheButtons(*window).size(), 3);
        const qint64 first = serverPid();
        // From here the window holds a connection to a server that is gone, and nothing has told
        // it so.
        killServer(first);

        search(*window, QStringLiteral("Patient"));
        // Checked right after the search without a wait: the restart has to happen inside the
        // statement, and the statement has to be run again, for the three cases to be there now.
        QCOMPARE(MainWindowFixture::ficheButtons(*window).size(), 3);
        QVERIFY(answers.boxes.isEmpty());
        const qint64 second = serverPid();
        // A different pid that is alive proves a new server, where an unchanged pid file would
        // still give the old number.
        QVERIFY(second != first && processAlive(second));
        QVERIFY(AppTestUtil::readAll(logFilePath()).contains(" - -> db : Local server answers again"));
        // A later statement needs no new restart.
        search(*window, QStringLiteral("Trois"));
        // "Trois" is the first name of one case only, so a single button also shows that the list
        // was searched afresh.
        QCOMPARE(MainWindowFixture::ficheButtons(*window).size(), 1);
        QCOMPARE(serverPid(), second);
        closeAndCheckStopped(std::move(window));
    }

    // The server killed and unable to start again: one box, then the window
    // closes in order.
    void lostServerThatCannotStartClosesTheWindow()
    {
        DialogAnswers answers;
        auto window = loggedInWindow();
        QVERIFY(window);
        const QString server = m_dbPath + QStringLiteral("/bin/mysqld");
        killServer(serverPid());
        // Renamed only after the kill, so the window logged in on a working server and the restart
        // is what fails.
        QVERIFY(QFile::rename(server, server + QStringLiteral(".off")));

        search(*window, QStringLiteral("Patient"));
        // The search has returned by now; the box and the close may come later through the event
        // loop, hence the two waits.
        QTRY_COMPARE_WITH_TIMEOUT(answers.boxes.size(), 1, 30000);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
        QVERIFY(answers.boxes.first().text.startsWith(QStringLiteral("La base de données locale ne répond plus")));
        QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), 30000);
        QVERIFY(window->exitCode() != 0);
        QVERIFY(!window->isVisible());
        QVERIFY(QFile::rename(server + QStringLiteral(".off"), server));
        QVERIFY(!localDbSocketAnswers(m_dbPath));
    }

    // The Wi-Fi camera's data port held by another listener: one box names
    // the port and the setting to change, the database server is stopped
    // cleanly and the exit code tells the start failed. Freed, the port is
    // taken again at the next start.
    void busyCameraPortEndsTheStart()
    {
        const quint16 port = quint16(KvConfig::getInt(KvConfig::Key::WifiDataPort));
        QTcpServer holder;
        // Holding the port on all addresses makes it busy whichever address the window would bind.
        QVERIFY(holder.listen(QHostAddress::Any, port));
        {
            DialogAnswers answers;
            Orvel_Tane window;
            // Compared at once, without a wait and without show(): the failure is reported while
            // the window is being built.
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
            const QString text = answers.boxes.first().text;
            // The person needs all four to act: the port's number, the key, its section and the
            // settings file that holds them.
            for (const QString& part :
                { QString::number(port), QStringLiteral("dataPort"), QStringLiteral("[Wifi]"), QSettings().fileName() })
                QVERIFY2(text.contains(part), qPrintable(text));
            QVERIFY(window.isStopped());
            QCOMPARE(window.exitCode(), Orvel_Tane::ExitBusyCameraPort);
            // Checked apart from the named code, so that giving this constant the value 0 would
            // not pass unnoticed; a caller would read 0 as success.
            QVERIFY(window.exitCode() != 0);
            QVERIFY(!localDbSocketAnswers(m_dbPath));
            const QByteArray serverLog = AppTestUtil::readAll(m_dbPath + QStringLiteral("/mysqld.log")).trimmed();
            QVERIFY2(serverLog.endsWith("Shutdown complete"), serverLog.right(200).constData());
            QVERIFY(!window.findChild<QWidget*>(QStringLiteral("UserWidget"))->isVisible());
        }
        holder.close();
        DialogAnswers answers;
        auto window = MainWindowFixture::startWindow(60000);
        QVERIFY(window);
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(window->exitCode(), 0);
        closeAndCheckStopped(std::move(window));
    }

    // Another program (another account, say) listens on the configured
    // port before the start and through all of it, and reads whatever comes:
    // nothing reaches it. The program starts, stores and reads, on its own
    // connection, a worker's and the SQL-file replay client.
    void portHolderReceivesNothing()
    {
        QTcpServer holder;
        // Listens before the window is built, so that an attempt during the start would be caught
        // as well.
        QVERIFY(holder.listen(QHostAddress::LocalHost, quint16(m_port)));
        int connections = 0;
        QByteArray received;
        connect(&holder, &QTcpServer::newConnection, &holder, [&] {
            // One signal may stand for several waiting connections, so the loop empties the queue.
            // What a peer sent before readyRead was connected is read at once and the rest as it
            // comes, so no byte is missed.
            while (QTcpSocket* peer = holder.nextPendingConnection()) {
                ++connections;
                received += peer->readAll();
                connect(peer, &QTcpSocket::readyRead, peer, [&, peer] { received += peer->readAll(); });
            }
        });

        DialogAnswers answers;
        auto window = MainWindowFixture::startWindow(60000);
        QVERIFY(window);
        QVERIFY(answers.boxes.isEmpty());
        SQL_tools* sql = window->sqlTools();
        {
            StatementRunner local(sql, StatementRunner::Local, QStringLiteral("holder"));
            QVERIFY(local.exec(QStringLiteral("DELETE FROM utilisateur"), {}));
            QVERIFY(local.exec(
                QStringLiteral("INSERT INTO utilisateur (nom, prenom, idSociete) VALUES ('Gui', 'Un', 1)"), {}));
        }
        // The second route: a statement from another thread, through a runner created on that
        // thread.
        QVERIFY(onWorker([sql] {
            StatementRunner task(sql, StatementRunner::Local, QStringLiteral("holder-task"));
            return task.exec(
                QStringLiteral("INSERT INTO utilisateur (nom, prenom, idSociete) VALUES ('Tache', 'Deux', 1)"), {});
        }));
        QTemporaryDir files;
        const QString replay = files.filePath(QStringLiteral("replay.sql"));
        {
            QFile f(replay);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("INSERT INTO utilisateur (nom, prenom, idSociete) VALUES ('Rejeu', 'Trois', 1);\n");
        }
        // The third route. Its result is not looked at here; the select below shows whether the
        // row arrived.
        onWorker([sql, replay] { return sql->restoreDatabaseFromSqlFile(replay); });
        {
            StatementRunner local(sql, StatementRunner::Local, QStringLiteral("holder"));
            const SqlRows rows = local.select(
                QStringLiteral("SELECT GROUP_CONCAT(nom ORDER BY idUtilisateur) FROM utilisateur"), {}, nullptr);
            // The names in order of id show that all three routes wrote to the folder's own
            // server. Without this, zero connections on the held port could also mean that nothing
            // was sent at all.
            QCOMPARE(rows.value(0).value(0).toString(), QStringLiteral("Gui,Tache,Rejeu"));
            QVERIFY(local.exec(QStringLiteral("DELETE FROM utilisateur"), {}));
        }
        // Lets the event loop deliver connections still waiting. Otherwise the counter could be 0
        // only because the signal had not been handled yet.
        QTest::qWait(50);
        QVERIFY(!holder.waitForNewConnection(0));
        QCOMPARE(connections, 0);
        QCOMPARE(received, QByteArray());
        closeAndCheckStopped(std::move(window));
        QCOMPARE(connections, 0);
    }

    // The program's account cannot be given this installation's password
    // (it is missing on the folder's server): one box, the start stops with a
    // failure code, and neither the settings nor the database change.
    void unsecuredAccountEndsTheStart()
    {
        const QStringList hosts = { QStringLiteral("localhost"), QStringLiteral("127.0.0.1") };
        // Runs the server just long enough to rename the account at both hosts. For 'localhost'
        // the statement becomes RENAME USER 'OrvelTane'@'localhost' TO 'KvAway'@'localhost', as
        // arg() fills both places of %3. A failed check inside returns from the lambda, not from
        // the test.
        const auto renameAccount = [&](const QString& from, const QString& to) {
            QProcess server;
            QVERIFY(startLocalDbServer(server, m_dbPath));
            QStringList statements;
            for (const QString& host : hosts)
                statements << QStringLiteral("RENAME USER '%1'@'%3' TO '%2'@'%3'").arg(from, to, host);
            bool ok = false;
            AppTestUtil::execAsFolderAdmin(m_dbPath, statements, &ok);
            QVERIFY(ok);
            QVERIFY(stopLocalDbServer(server, m_dbPath));
        };
        renameAccount(QStringLiteral("OrvelTane"), QStringLiteral("KvAway"));
        {
            QSettings settings;
            // Removed so that a start which wrongly went on would write the version again and
            // change the file compared below.
            settings.remove(QStringLiteral("Version"));
            settings.sync();
        }
        const QString settingsFile = QSettings().fileName();
        const QByteArray settingsBefore = AppTestUtil::readAll(settingsFile);
        {
            // The box shows while the window is built; the window is never shown.
            DialogAnswers answers;
            Orvel_Tane window;
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
            QVERIFY2(answers.boxes.first().text.contains(QStringLiteral("n'a pas pu être protégé")),
                qPrintable(answers.boxes.first().text));
            QVERIFY(window.isStopped());
            QCOMPARE(window.exitCode(), int(Orvel_Tane::ExitFailure));
            QVERIFY(!window.isVisible());
        }
        // 0 stands for no running server: the failed start must not leave its own behind.
        QCOMPARE(runningFolderServerPid(m_dbPath), 0);
        QCOMPARE(AppTestUtil::readAll(settingsFile), settingsBefore);
        // The same folder then starts normally, which shows that the refused start did it no harm.
        renameAccount(QStringLiteral("KvAway"), QStringLiteral("OrvelTane"));
        auto window = MainWindowFixture::startWindow(60000);
        QVERIFY(window);
        QCOMPARE(window->exitCode(), 0);
        closeAndCheckStopped(std::move(window));
    }

    // A data folder whose socket path the database driver would not reach
    // whole (a ";" in a folder's name, blanks it would simplify, a path too
    // long for a socket address): before any database work one box naming the
    // folder, and the start ends with a failure code; nothing reaches the
    // socket the driver would have gone to, and nothing is unpacked there.
    void refusedDataFolderEndsTheStart_data()
    {
        QTest::addColumn<QString>("documents");
        QTest::addColumn<QString>("boxSays");
        const QString home = TestHome::path();
        const QString tail = QStringLiteral("/KELVORANTE/BDD/run/mysql.sock");
        // Number of letters that bring the whole socket path to 108 bytes. The tail has 30 and the
        // slash before the name 1, so a home of 20 bytes gives 108 - 51 = 57. A Linux socket
        // address holds 108 bytes including the closing zero, so this is the shortest path that no
        // longer fits.
        const int fill = 108 - int(QFile::encodeName(home + QLatin1Char('/') + tail).size());
        QVERIFY(fill > 0);
        QTest::newRow("semicolon") << QStringLiteral("Doc;uments") << QStringLiteral("« ; »");
        QTest::newRow("two blanks") << QStringLiteral("Mes  Documents") << QStringLiteral("« ; »");
        QTest::newRow("socket path of 108 bytes") << QString(fill, QLatin1Char('d')) << QStringLiteral("trop long");
    }

    void refusedDataFolderEndsTheStart()
    {
        QFETCH(QString, documents);
        QFETCH(QString, boxSays);
        const QString userDirs = TestHome::path() + QStringLiteral("/.config/user-dirs.dirs");
        const QByteArray userDirsBefore = AppTestUtil::readAll(userDirs);
        {
            QFile f(userDirs);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Qt reads the documents folder from this file on Linux, so rewriting it moves the
            // program's folder without any setting of its own.
            f.write("XDG_DOCUMENTS_DIR=\"$HOME/" + QFile::encodeName(documents) + "\"\n");
        }
        // A guard and not a last statement, because a failed check returns early and the next row
        // would then start from this row's folder.
        const auto restore = qScopeGuard([&] {
            QFile f(userDirs);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(userDirsBefore);
        });
        const QString dbPath = DocumentsBaseDir() + QStringLiteral("BDD");
        // Makes sure the redirection took effect; otherwise the test would run on the shared
        // folder.
        QCOMPARE(dbPath, TestHome::path() + QLatin1Char('/') + documents + QStringLiteral("/KELVORANTE/BDD"));
        const QString socket = localDbSocketPath(dbPath);
        QVERIFY(SocketPaths::makeFolders(dbPath));
        // Listens where the driver would end up with the altered path, so a connection attempt
        // gone astray is counted instead of failing unseen.
        CountingSocketListener elsewhere(SocketPaths::pathTheDriverReaches(socket));
        QVERIFY(elsewhere.isListening());
        {
            DialogAnswers answers;
            Orvel_Tane window;
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
            QVERIFY2(answers.boxes.first().text.contains(QDir::toNativeSeparators(dbPath)),
                qPrintable(answers.boxes.first().text));
            QVERIFY2(answers.boxes.first().text.contains(boxSays), qPrintable(answers.boxes.first().text));
            QVERIFY(window.isStopped());
            QCOMPARE(window.exitCode(), int(Orvel_Tane::ExitFailure));
            QVERIFY(!window.isVisible());
        }
        QCOMPARE(elsewhere.count(), 0);
        QVERIFY(!QFile::exists(dbPath + QStringLiteral("/version")));
        QCOMPARE(runningFolderServerPid(dbPath), 0);
    }

    // No server to start: the database does not open, the error box shows,
    // and the window closes without ever being shown.
    void databaseNotOpenEndsTheProgram()
    {
        const QString server = m_dbPath + QStringLiteral("/bin/mysqld");
        QVERIFY(QFile::rename(server, server + QStringLiteral(".off")));
        DialogAnswers answers;
        {
            Orvel_Tane window;
            // show() is called and the window must still stay invisible, as checked below once the
            // box is there.
            window.show();
            QTRY_COMPARE_WITH_TIMEOUT(answers.boxes.size(), 1, 60000);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
            QVERIFY(answers.boxes.first().text.startsWith(QStringLiteral("Erreur d'initialisation.\n")));
            QVERIFY(!window.isVisible());
            QVERIFY(!window.findChild<QWidget*>(QStringLiteral("UserWidget"))->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(window.isStopped(), 30000);
            QVERIFY(window.exitCode() != 0);
        }
        // Put back before the log is checked, so a failure there does not leave the later tests
        // without a server.
        QVERIFY(QFile::rename(server + QStringLiteral(".off"), server));
        QVERIFY(AppTestUtil::readAll(logFilePath()).contains(" - Local DB server ready : false"));
    }

    // A server that cannot start says why (on its output or in its error
    // log): the box names that cause, and the start ends with a failure code.
    void serverThatCannotStartNamesItsCause_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("boxSays");
        // The quotes close the shell's single-quoted text, add an apostrophe and open it again, so
        // the script prints "[ERROR] Can't create thread ..." on its error output. This row covers
        // a cause told on the output.
        QTest::newRow("threads refused by a process limit")
            << QByteArray("echo '[ERROR] Can'\"'\"'t create thread to handle bootstrap (errno= 11)' >&2\nexit 1\n")
            << QStringLiteral("fils d'exécution");
        // Covers the other place: the script changes to the folder above its own "bin", which is
        // the database folder, and adds the line to mysqld.log there.
        QTest::newRow("memory short") << QByteArray("cd \"$(dirname \"$0\")/..\"\n"
                                                    "echo '[ERROR] mysqld: Out of memory (Needed 134217728 bytes)' "
                                                    ">> mysqld.log\nexit 1\n")
                                      << QStringLiteral("la mémoire manque");
    }

    void serverThatCannotStartNamesItsCause()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, boxSays);
        const QString server = m_dbPath + QStringLiteral("/bin/mysqld");
        // No archive beside the program: the start keeps the folder's launcher.
        const QString archive = QCoreApplication::applicationDirPath() + QStringLiteral("/BDD.zip");
        const auto restore = qScopeGuard([server, archive] {
            // The server is removed only when its renamed original exists; if the test stopped
            // before that rename, the file in place is the real one. The removal comes first
            // because QFile::rename does not overwrite. The archive's rename simply fails when
            // there is nothing to put back.
            if (QFile::exists(server + QStringLiteral(".off"))) {
                QFile::remove(server);
                QFile::rename(server + QStringLiteral(".off"), server);
            }
            QFile::rename(archive + QStringLiteral(".off"), archive);
        });
        QVERIFY(QFile::rename(archive, archive + QStringLiteral(".off")));
        QVERIFY(QFile::rename(server, server + QStringLiteral(".off")));
        {
            QFile fake(server);
            QVERIFY(fake.open(QIODevice::WriteOnly));
            fake.write("#!/bin/sh\n" + script);
            // Closed before the start, both to get the text onto the disk and because Linux
            // refuses to run a file that is still open for writing.
            fake.close();
            QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        DialogAnswers answers;
        {
            Orvel_Tane window;
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
            QVERIFY2(answers.boxes.first().text.contains(boxSays), qPrintable(answers.boxes.first().text));
            // That word belongs to the box about the account that could not be protected. A server
            // that never ran must be reported by its own cause and not as a password problem.
            QVERIFY(!answers.boxes.first().text.contains(QStringLiteral("protégé")));
            QVERIFY(window.isStopped());
            QCOMPARE(window.exitCode(), int(Orvel_Tane::ExitFailure));
            QVERIFY(!window.isVisible());
        }
    }
};

// Creates the QApplication that the windows need and runs the slots. The .moc include after it is
// required because a class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
