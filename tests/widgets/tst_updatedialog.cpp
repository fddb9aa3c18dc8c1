/*
 * Tests the download dialog on its own and during transfers from the rig's object store. The first
 * slots build a dialog directly and read its labels, flags and percentage. The download slots call
 * updateDialog::downloadSoftware, which returns only when the transfer is over, so a timer set up
 * beforehand looks for the dialog among the top-level widgets meanwhile. These slots share one
 * store, started in initTestCase and stopped in cleanupTestCase, so a throttle set by one of them
 * must be set back to zero for the next.
 */
#include "cloudstorage/cloud_storage.h"
#include "resources/resources.h"
#include "tests/support/storagerig.h"
#include "tests/support/testhome.h"
#include "widgets/updatedialog.h"

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class tst_UpdateDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void fileName();
    void animationAndFlags();
    void progress_data();
    void progress();
    void finishedStaysSet();

    void downloadShowsProgress();
    void downloadCancelled();
    void unsafeName();

private:
    CloudStorageSettings settings() const { return m_rig.settings(); }

    StorageRig m_rig;
    // Bound to a member of m_rig, so m_rig must stay declared before it: members are initialised
    // in the order of declaration.
    ObjectStore& m_store = m_rig.store;
};

void tst_UpdateDialog::initTestCase()
{
    QVERIFY(!TestHome::setUp().isEmpty());
    kvInitResources();
    QVERIFY(m_rig.start());
}

void tst_UpdateDialog::cleanupTestCase()
{
    m_store.stop();
}

void tst_UpdateDialog::fileName()
{
    updateDialog dialog;
    QVERIFY(!dialog.isFinished());
    dialog.setFileName(QStringLiteral("Setup_1.3.exe"), 0);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelFileName"))->text(),
        QString::fromUtf8("Téléchargement du fichier : Setup_1.3.exe"));
    QCOMPARE(dialog.fileName(), QStringLiteral("Setup_1.3.exe"));
    QCOMPARE(dialog.cancelButton(), dialog.findChild<QPushButton*>(QStringLiteral("pushButtonCancel")));
    QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Annuler"));
}

// The loading animation plays from construction on; the window has the
// message boxes' buttons and no context help.
void tst_UpdateDialog::animationAndFlags()
{
    updateDialog dialog;
    // QMovie does not fail loudly on a missing or unreadable file; isValid is what reveals it.
    QVERIFY(dialog.movie() && dialog.movie()->isValid());
    QCOMPARE(dialog.movie()->fileName(), QStringLiteral(":/Icon/icon/loadinfGif.gif"));
    QCOMPARE(dialog.movie()->state(), QMovie::Running);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelAnimation"))->movie(), dialog.movie());
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint) && flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
}

void tst_UpdateDialog::progress_data()
{
    // The column types must match the streamed values exactly, hence the LL suffixes in the rows
    // and qlonglong in QFETCH.
    QTest::addColumn<qlonglong>("received");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("finished");

    QTest::newRow("half") << 50LL << 100LL << "Avancement : 50%" << false;
    QTest::newRow("512 of 1024") << 512LL << 1024LL << "Avancement : 50%" << false;
    // 1023 * 100 / 1024 is about 99.9 and must show as 99, so 100% is kept for a complete file.
    QTest::newRow("1023 of 1024") << 1023LL << 1024LL << "Avancement : 99%" << false;
    QTest::newRow("rounded down") << 1LL << 3LL << "Avancement : 33%" << false;
    QTest::newRow("almost") << 999999LL << 1000000LL << "Avancement : 99%" << false;
    QTest::newRow("complete") << 4096LL << 4096LL << "Avancement : 100%" << true;
    // Three thousand million is above the largest signed 32-bit value, 2147483647, so the sizes
    // must be handled in 64 bits.
    QTest::newRow("large file") << 3000000000LL << 3000000000LL << "Avancement : 100%" << true;
    // Qt reports a total of -1 when the size is not known. This row and the next one must neither
    // divide by the total nor count as finished, even though 0 of 0 are equal.
    QTest::newRow("total unknown") << 10LL << -1LL << "Avancement : 0%" << false;
    QTest::newRow("empty total") << 0LL << 0LL << "Avancement : 0%" << false;
}

void tst_UpdateDialog::progress()
{
    QFETCH(qlonglong, received);
    QFETCH(qlonglong, total);
    QFETCH(QString, shown);
    QFETCH(bool, finished);

    updateDialog dialog;
    dialog.setBarValue(received, total);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelProgress"))->text(), shown);
    QCOMPARE(dialog.isFinished(), finished);
}

void tst_UpdateDialog::finishedStaysSet()
{
    updateDialog dialog;
    dialog.setBarValue(10, 10);
    // A later report of 0 of 20 must not take back the finished state reached with 10 of 10.
    dialog.setBarValue(0, 20);
    QVERIFY(dialog.isFinished());
}

// The dialog is up while the installer comes in and reaches 100 %; it goes with the call.
void tst_UpdateDialog::downloadShowsProgress()
{
    // 13 bytes repeated 5000 times make 65000 bytes, sent with a throttle so that the dialog stays
    // up long enough for the watcher to meet it.
    const QByteArray installer = QByteArray("MZ installer ").repeated(5000);
    m_store.server()->putObject(cloud_storage::SoftwareBucket, QStringLiteral("Setup_1.3.exe"), installer);
    QTemporaryDir folder;
    cloud_storage client(settings());

    // -1 stands for no visible dialog seen yet, so the later check for 0 or more proves the
    // watcher met one, even if only at 0%.
    int bestSeen = -1;
    QString shownName;
    QTimer watcher;
    // Runs while downloadSoftware waits, as long as events are being processed. The captured
    // locals are declared before the timer and so outlive it.
    connect(&watcher, &QTimer::timeout, this, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<updateDialog*>(w);
            if (dialog && dialog->isVisible()) {
                bestSeen = qMax(bestSeen, dialog->percentage());
                shownName = dialog->fileName();
            }
        }
    });
    watcher.start(1);
    m_store.setThrottle(8 * 1024, 5);
    QVERIFY(updateDialog::downloadSoftware(client, QStringLiteral("Setup_1.3.exe"), folder.path()));
    // Reset before the checks below, since a failing one leaves the slot and would keep the next
    // downloads slow.
    m_store.setThrottle(0, 0);
    watcher.stop();

    QCOMPARE(shownName, QStringLiteral("Setup_1.3.exe"));
    QVERIFY(bestSeen >= 0);
    QFile file(folder.filePath(QStringLiteral("Setup_1.3.exe")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), installer);
    // The dialog must be destroyed by now, not merely hidden: a hidden one would still be in this
    // list.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<updateDialog*>(w));
}

void tst_UpdateDialog::downloadCancelled()
{
    m_store.server()->putObject(
        cloud_storage::SoftwareBucket, QStringLiteral("Big_3.0.exe"), QByteArray(2 * 1024 * 1024, 'b'));
    m_store.setThrottle(32 * 1024, 20);
    QTemporaryDir folder;
    cloud_storage client(settings());

    // Presses "Annuler" once the dialog shows some progress.
    bool pressed = false;
    QTimer presser;
    connect(&presser, &QTimer::timeout, this, [&pressed] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<updateDialog*>(w);
            // Progress above 0 means the transfer has really begun, and pressed limits the click
            // to one although the timer keeps firing.
            if (dialog && dialog->isVisible() && dialog->percentage() > 0 && !pressed) {
                QVERIFY(!dialog->isFinished());
                QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
                pressed = true;
            }
        }
    });
    presser.start(5);
    const bool ok = updateDialog::downloadSoftware(client, QStringLiteral("Big_3.0.exe"), folder.path());
    presser.stop();
    m_store.setThrottle(0, 0);

    // Checked before the result, so that a download that failed by itself is not taken for a
    // cancelled one.
    QVERIFY(pressed);
    QVERIFY(!ok);
    // Cancelling must leave no partial file behind.
    QVERIFY(QDir(folder.path()).isEmpty());
    // The dialog went with the call.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<updateDialog*>(w));
}

// A refused name sends nothing.
void tst_UpdateDialog::unsafeName()
{
    QTemporaryDir folder;
    cloud_storage client(settings());
    // The store is shared and has already served other slots, so the count is compared with its
    // earlier value instead of zero.
    const int before = m_store.server()->requests().size();
    QVERIFY(!updateDialog::downloadSoftware(client, QStringLiteral("../Setup.exe"), folder.path()));
    QCOMPARE(m_store.server()->requests().size(), before);
    QVERIFY(QDir(folder.path()).isEmpty());
}

QTEST_MAIN(tst_UpdateDialog)
#include "tst_updatedialog.moc"
