/*
 * Runs whole camera sessions through usb_device::getListFiche: the clock check, the memory list,
 * the chooser, then the download or erase and the end of the session. The camera is simulated,
 * while the chooser and the database are real. RecordingPrompts answers the chooser through a step
 * set by the test and notes what was asked; DialogAnswers answers the boxes. Because run() goes
 * through the whole session in one call, steps, faults and answers must be in place before it. The
 * tests then compare the camera's writes, the stored rows, the signals and the prompts.
 */
#include "devices/simcamera.h"
#include "devices/ui/memoryviewer.h"
#include "devices/ui/usb_prompts.h"
#include "devices/usb_clock.h"
#include "devices/usb_device.h"
#include "store/sql_tools.h"
#include "tests/devices/usbfixture.h"
#include "tests/support/testdbserver.h"
#include "widgets/dialogseams.h"

#include <QAbstractButton>
#include <QComboBox>

#include <QApplication>
#include <QButtonGroup>
#include <QScopedPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>

using namespace usbfix;

namespace
{

// A widget of the chooser's form by its object name.
template <class T> T* child(QWidget* parent, const char* name)
{
    // The name and type have to match the form: findChild returns null otherwise, and the callers
    // use the result at once.
    return parent->findChild<T*>(QString::fromLatin1(name));
}

const QString Login = QStringLiteral("0cabinet-transfer");
const QString Credential = QStringLiteral("transfer-secret");

// The program's prompts, recorded: the chooser runs for real and is answered
// by a step run once it shows; boxes go through DialogAnswers.
class RecordingPrompts : public DevicePromptsUi
{
public:
    // Set by init() once the rig has started. While it is null, ask() notes -1 instead of a count.
    SimCamera* camera = nullptr;
    // Left empty, the chooser is rejected, as if the user had closed it.
    std::function<void(memoryViewer*)> chooserStep;
    // One entry for each chooser asked for; an empty list proves that none was opened.
    QList<CameraMemory::ChooserRequest> requests;
    QList<QPair<QString, int>> progress;
    QList<int> writesAtBox; // camera writes so far, at each box

    Answer ask(const Box& box) override
    {
        // Noted before the box is shown. If the count equals the number of writes at the end of
        // the test, nothing was sent to the camera after the box came up.
        writesAtBox.append(camera ? camera->writes.size() : -1);
        return DevicePromptsUi::ask(box);
    }
    CameraMemory::ChooserAnswer chooseMemory(const CameraMemory::ChooserRequest& request) override
    {
        requests.append(request);
        // Has to be queued before the call below, which does not return until the chooser is
        // answered. The timer fires in the event loop that runs while the chooser is open.
        QTimer::singleShot(0, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* chooser = qobject_cast<memoryViewer*>(w))
                    if (chooser->isVisible()) {
                        if (chooserStep)
                            chooserStep(chooser);
                        else
                            chooser->reject();
                    }
        });
        return DevicePromptsUi::chooseMemory(request);
    }
    void progressSet(const QString& format, int value) override
    {
        progress.append({ format, value });
        DevicePromptsUi::progressSet(format, value);
    }
};

// Ticks the entries of these slots, then presses the button.
std::function<void(memoryViewer*)> tickAndPress(QList<int> slotNumbers, const char* button)
{
    // The slots are captured by value because the step runs long after this function has returned.
    // The button name is kept as a bare pointer, so it must be a string literal or live as long.
    // Buttons without a "slot" property read as 0, which is no slot number.
    return [slotNumbers, button](memoryViewer* chooser) {
        for (QToolButton* b : chooser->findChildren<QToolButton*>())
            if (slotNumbers.contains(b->property("slot").toInt()))
                b->click();
        chooser->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
    };
}

// A write lock on a cloud table, held by a connection of its own on a thread
// of its own: everyone else's statements on the table wait until it lets go.
class CloudTableLock
{
public:
    // Returns only once the worker has tried to take the lock, so a caller can check locked
    // straight away. The connection is opened, used and closed on the worker thread, since a Qt
    // SQL connection may only be used by the thread that created it.
    explicit CloudTableLock(const QString& table)
    {
        thread.reset(QThread::create([this, table] {
            {
                // The inner block ends the life of the connection and its query before
                // removeDatabase() below, which must not run while either still exists.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("tablelock"));
                db.setHostName(QStringLiteral("localhost"));
                db.setUserName(QStringLiteral("root"));
                db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + TestDbServer::socketPath());
                const bool opened = db.open();
                QSqlQuery q(db);
                // A failed open or lock leaves this false, but ready is released all the same, so
                // the constructor does not hang and the test can report it.
                locked = opened
                    && q.exec(
                        QStringLiteral("LOCK TABLES `%1`.`%2` WRITE").arg(TestDbServer::cloudDatabaseName(), table));
                if (!locked)
                    qWarning() << "table lock:" << q.lastError().text() << db.lastError().text();
                ready.release();
                letGo.acquire();
                QThread::msleep(300);
                // Set before the unlock: a statement that was waiting on the table can only go on
                // afterwards, so whoever waits for that statement is sure to find it true.
                released = true;
                q.exec(QStringLiteral("UNLOCK TABLES"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("tablelock"));
        }));
        thread->start();
        ready.acquire();
    }
    ~CloudTableLock()
    {
        // Needed when a test returns early on a failed check: without it the worker would wait for
        // letGo for good and the join below would never end.
        releaseSoon();
        thread->wait();
    }
    // Lets go 300 ms from now.
    void releaseSoon()
    {
        // The exchange lets only the first call release the semaphore, so a test may call this and
        // leave the destructor to call it again.
        if (!asked.exchange(true))
            letGo.release();
    }

    // A plain bool is enough: the worker writes it before ready.release(), and the constructor
    // acquires ready before anyone can read it.
    bool locked = false;
    // Atomic because the worker sets it at a moment when the test thread may be reading it.
    std::atomic<bool> released { false };

private:
    // Started in the constructor's body, when the semaphores below exist, and joined in the
    // destructor's body, before they are destroyed.
    std::unique_ptr<QThread> thread;
    QSemaphore ready;
    QSemaphore letGo;
    std::atomic<bool> asked { false };
};

} // namespace

class tst_UsbTransfer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void notOnHomeScreen();
    void cameraClock_data();
    void cameraClock();
    void nothingToOffer_data();
    void nothingToOffer();
    void chooserEntries();
    void downloadTwo();
    void downloadStopsOnFailure();
    void downloadNothingChosen();
    void downloadEraseNotConfirmed();
    void prosthesisModeDownloadsNothing();
    void closedChooser();
    void eraseThree();
    void eraseUnplugged();
    void eraseNeverAcknowledged();
    void eraseLateAcknowledgement();
    void eraseCancelled();
    void failedReopen();
    void deviceLog();
    void deviceLogEndsBeforeTheLink();

private:
    // The arguments choose the mode: id 0 for new cases, another id for an existing case,
    // deleteMode for erasing whatever the id.
    void run(uint idFiche = 0, bool deleteMode = false);

    // A new object for each test, so that recorded requests, boxes and progress start empty. The
    // rig holds a bare pointer to it, which sets the order in init() and cleanup().
    QScopedPointer<RecordingPrompts> prompts;
    UsbRig rig;
};

void tst_UsbTransfer::initTestCase()
{
    qputenv("TZ", "UTC-14");
    tzset();
    QVERIFY(TestDbServer::start());
    source();
}

// The prompts must exist before the rig starts with them, and the camera is taken from the rig
// only after that. Two user names are set; the chooser is expected to fill in the others as
// "Utilisateur 3" and "Utilisateur 4".
void tst_UsbTransfer::init()
{
    prompts.reset(new RecordingPrompts);
    QVERIFY(rig.start(Login, Credential, prompts.data()));
    prompts->camera = rig.camera.data();
    rig.camera->userNames[0] = "Alice";
    rig.camera->userNames[1] = "Bob";
}

void tst_UsbTransfer::cleanup()
{
    // A session can leave its device log running in the pool. It has to end before the rig is
    // stopped, and the prompts go last because the rig points to them.
    QThreadPool::globalInstance()->waitForDone();
    rig.stop();
    prompts.reset();
}

void tst_UsbTransfer::run(uint idFiche, bool deleteMode)
{
    rig.usb->getListFiche(idFiche, 7, rig.idCloudSociete, QStringLiteral("Cabinet Dupont"), 42, deleteMode);
}

// With the camera on another screen the session ends at the first check: one box, no memory list
// asked for, no chooser, and no EndSession either.
void tst_UsbTransfer::notOnHomeScreen()
{
    rig.camera->screenState = 3;
    DialogAnswers answers;
    run();
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].title, QStringLiteral("Attention"));
    QCOMPARE(answers.boxes[0].text,
        QStringLiteral("Pour télécharger une/des fiche(s), veuillez retourner à l'écran d'accueil du Kelvorante™."));
    QVERIFY(!rig.camera->wrote(GetMemoryList));
    QVERIFY(!rig.camera->wrote(EndSession));
    QVERIFY(prompts->requests.isEmpty());
}

void tst_UsbTransfer::cameraClock_data()
{
    QTest::addColumn<int>("field");
    QTest::newRow("equal") << -1;
    QTest::newRow("minute differs") << 0;
    QTest::newRow("year differs") << 4;
}

// The clock must be written only if it differs from the computer's. The session reads the time
// itself, so the expected bytes hold only if the minute does not change during the run; if it
// does, the attempt is dropped and repeated, up to three times.
void tst_UsbTransfer::cameraClock()
{
    QFETCH(int, field);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Drops the writes of an attempt that was given up, so the search below finds only those
        // of this run.
        rig.camera->writes.clear();
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QByteArray now = CameraMemory::clockBytes(before);
        std::copy(now.begin(), now.end(), rig.camera->clock);
        // Any other value will do, even one that is no valid time, such as minute 60.
        if (field >= 0)
            rig.camera->clock[field] = quint8(rig.camera->clock[field] + 1);
        DialogAnswers answers;
        run();
        if (CameraMemory::clockBytes(QDateTime::currentDateTimeUtc()) != now)
            continue; // the minute turned meanwhile
        const int at = rig.camera->writes.indexOf(QByteArray("C"));
        QCOMPARE(at >= 0, field >= 0);
        if (at >= 0) {
            // After the "C" command the five fields follow as separate writes of one byte each,
            // from minute to year.
            for (int i = 0; i < 5; ++i)
                QCOMPARE(rig.camera->writes.value(at + 1 + i), now.mid(i, 1));
            // The simulated camera has taken the bytes over, so its clock now matches.
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(rig.camera->clock), 5), now);
        }
        return;
    }
    QFAIL("the clock kept turning");
}

// Each row puts in the camera only a kind that its mode does not offer: prosthesis for new cases,
// shade for an existing case, and an empty slot for erasing. Each mode has its own message.
void tst_UsbTransfer::nothingToOffer_data()
{
    QTest::addColumn<uint>("idFiche");
    QTest::addColumn<bool>("deleteMode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("new cases, only prosthesis")
        << 0u << false << 1 << "Aucune prise de teinte n'est disponible sur l'appareil.";
    QTest::newRow("case, only shade") << 12u << false << 0
                                      << "Aucune acquisition de prothèse n'est disponible sur l'appareil.";
    QTest::newRow("erase, empty memory") << 0u << true << 255
                                         << "Aucune fiche à supprimer sur l'appareil. La mémoire est vide.";
}

void tst_UsbTransfer::nothingToOffer()
{
    QFETCH(uint, idFiche);
    QFETCH(bool, deleteMode);
    QFETCH(int, kind);
    QFETCH(QString, text);
    rig.camera->setSlot(
        4, listedSlot(quint8(kind), QStringLiteral("P"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    DialogAnswers answers;
    run(idFiche, deleteMode);
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].title, QStringLiteral("Informations"));
    QCOMPARE(answers.boxes[0].text, text);
    QVERIFY(prompts->requests.isEmpty());
    // EndSession was written before the box showed, and nothing after it.
    QCOMPARE(rig.camera->writes.last(), QByteArray("A"));
    // The number of writes when the box came up equals the number at the end.
    QCOMPARE(prompts->writesAtBox.last(), rig.camera->writes.size());
}

void tst_UsbTransfer::chooserEntries()
{
    rig.camera->setSlot(3, listedSlot(0, QStringLiteral("Un"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    rig.camera->setSlot(7, listedSlot(0, QStringLiteral("Deux"), QStringLiteral("2Bob"), utc(2021, 4, 30, 10, 0)));
    // The newest of the three, but a prosthesis capture: it must be missing from the chooser for
    // new cases.
    rig.camera->setSlot(9, listedSlot(1, QStringLiteral("Trois"), QStringLiteral("2Bob"), utc(2021, 6, 1, 10, 0)));
    // The form is read while it is open and the values are compared after the run, since a failed
    // check inside the step would only leave the step and not the test.
    QStringList seen;
    prompts->chooserStep = [&](memoryViewer* chooser) {
        for (int i = 0; i < 5; ++i)
            seen << child<QComboBox>(chooser, "comboBox")->itemText(i);
        seen << chooser->windowTitle();
        seen << QString::number(child<QAbstractButton>(chooser, "acceptBut")->isEnabled());
        seen << QString::number(child<QAbstractButton>(chooser, "acceptToutBut")->isEnabled());
        seen << QString::number(child<QAbstractButton>(chooser, "deleteBut")->isHidden());
        chooser->reject();
    };
    DialogAnswers answers;
    run();
    QCOMPARE(prompts->requests.size(), 1);
    const auto& entries = prompts->requests[0].entries;
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].slot, 3);
    QCOMPARE(entries[1].slot, 7);
    // The last three values are flags: accepting is disabled while nothing is ticked, accepting
    // all is enabled, and the delete button is hidden outside erase mode.
    QCOMPARE(seen,
        (QStringList { "Tous les utilisateurs", "Alice", "Bob", "Utilisateur 3", "Utilisateur 4",
            "Sélectionner la/les fiche(s) à télécharger", "0", "1", "1" }));
}

void tst_UsbTransfer::downloadTwo()
{
    rig.camera->setSlot(5, shadeSlot(QStringLiteral("Cinq"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    rig.camera->setSlot(2, shadeSlot(QStringLiteral("Deux"), QStringLiteral("2Bob"), utc(2021, 4, 30, 10, 0)));
    QList<int> casesAtErase;
    // Counts the rows at the moment of each erase. The expected 1, 2 shows that each capture is
    // stored before its own slot is erased, and that the second is read only after the first was
    // erased.
    rig.camera->onWrite = [&](const QByteArray& w) {
        if (uchar(w[0]) == EraseFiche)
            casesAtErase.append(caseCount());
    };
    prompts->chooserStep = tickAndPress({ 5, 2 }, "acceptBut");
    QSignalSpy texts(rig.usb.data(), &usb_device::loadingText);
    QSignalSpy starts(rig.usb.data(), &usb_device::loadingStart);
    QSignalSpy stops(rig.usb.data(), &usb_device::loadingStop);
    QSignalSpy inactive(rig.usb.data(), &usb_device::setUiInactive);
    QSignalSpy active(rig.usb.data(), &usb_device::setUiActive);
    QSignalSpy rebuilt(rig.usb.data(), &usb_device::build_fiche_list);
    DialogAnswers answers;
    run();
    QVERIFY(answers.boxes.isEmpty());
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0][0].toString(), QStringLiteral("Téléchargement de la fiche 1 / 2"));
    QCOMPARE(texts[1][0].toString(), QStringLiteral("Téléchargement de la fiche 2 / 2"));
    // The order of the ticks does not matter: slot 2, the older capture, is fetched before slot 5,
    // although the chooser lists the newest first.
    QCOMPARE(rig.camera->erasedSlots(), (QList<int> { 2, 5 }));
    QCOMPARE(casesAtErase, (QList<int> { 1, 2 }));
    const auto rows = localRows(QStringLiteral("SELECT nom FROM fiche ORDER BY idFiche"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value(0).toString(), QStringLiteral("Deux"));
    QCOMPARE(rows[1].value(0).toString(), QStringLiteral("Cinq"));
    // The loading signals and the interface lock come once for the whole batch, not once for each
    // capture.
    QCOMPARE(starts.size(), 1);
    QCOMPARE(stops.size(), 1);
    QCOMPARE(inactive.size(), 1);
    QCOMPARE(active.size(), 1);
    QCOMPARE(rebuilt.size(), 1);
    QCOMPARE(rig.camera->writes.last(), QByteArray("A"));
    QCOMPARE(rig.camera->countWrites(EndSession), 1);
}

void tst_UsbTransfer::downloadStopsOnFailure()
{
    rig.camera->setSlot(5, shadeSlot(QStringLiteral("Cinq"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    rig.camera->setSlot(2, shadeSlot(QStringLiteral("Deux"), QStringLiteral("2Bob"), utc(2021, 4, 30, 10, 0)));
    // The fault starts with the first erase, so slot 2 is already stored and slot 5 is the one
    // that fails.
    rig.camera->onWrite = [&](const QByteArray& w) {
        if (uchar(w[0]) == EraseFiche)
            rig.camera->shortReplies = true; // the second slot comes short
    };
    prompts->chooserStep = tickAndPress({ 5, 2 }, "acceptBut");
    QSignalSpy stops(rig.usb.data(), &usb_device::loadingStop);
    QSignalSpy active(rig.usb.data(), &usb_device::setUiActive);
    QSignalSpy rebuilt(rig.usb.data(), &usb_device::build_fiche_list);
    DialogAnswers answers;
    run();
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].text, QStringLiteral("Problème de communication USB.") + QString(16, QLatin1Char(' ')));
    QCOMPARE(caseCount(), 1);
    QCOMPARE(rig.camera->erasedSlots(), QList<int> { 2 });
    // After a communication failure no EndSession is sent. The signals checked below must still
    // come, or the interface would stay locked and the list would miss the case already stored.
    QVERIFY(!rig.camera->wrote(EndSession));
    QCOMPARE(stops.size(), 1);
    QCOMPARE(active.size(), 1);
    QCOMPARE(rebuilt.size(), 1);
}

void tst_UsbTransfer::downloadNothingChosen()
{
    rig.camera->setSlot(5, listedSlot(0, QStringLiteral("Cinq"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    // Accepts the chooser with nothing ticked, which the accept button would not allow as it is
    // disabled then.
    prompts->chooserStep = [](memoryViewer* chooser) { chooser->done(1); };
    QSignalSpy starts(rig.usb.data(), &usb_device::loadingStart);
    QSignalSpy stops(rig.usb.data(), &usb_device::loadingStop);
    QSignalSpy inactive(rig.usb.data(), &usb_device::setUiInactive);
    QSignalSpy active(rig.usb.data(), &usb_device::setUiActive);
    DialogAnswers answers;
    run();
    // Only the balance counts here: if the loading display was started, it was also stopped.
    QCOMPARE(starts.size(), stops.size());
    QCOMPARE(inactive.size(), 1);
    QCOMPARE(active.size(), 1);
    QCOMPARE(rig.camera->countWrites(EndSession), 1);
    QVERIFY(!rig.camera->wrote(GetFicheDate));
}

// A camera that never acknowledges an erase: the import moves on at the
// deadline and one box after the loop names the slots left unconfirmed.
void tst_UsbTransfer::downloadEraseNotConfirmed()
{
    rig.camera->setSlot(5, shadeSlot(QStringLiteral("Cinq"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    rig.camera->eraseAck = SimCamera::EraseAck::Never;
    prompts->chooserStep = tickAndPress({ 5 }, "acceptBut");
    DialogAnswers answers;
    run();
    QCOMPARE(caseCount(), 1);
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].title, QStringLiteral("Attention"));
    // The text gives the number of unconfirmed slots, here 1; the slot ticked is number 5.
    QVERIFY(answers.boxes[0].text.contains(QStringLiteral(" 1 ")));
    QCOMPARE(rig.camera->countWrites(EndSession), 1);
    // The box comes after the session was ended.
    QCOMPARE(prompts->writesAtBox.last(), rig.camera->writes.size());
}

// An erase acknowledged after a few zero bytes counts as confirmed.
void tst_UsbTransfer::eraseLateAcknowledgement()
{
    rig.camera->setSlot(4, listedSlot(0, QStringLiteral("P"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    rig.camera->eraseAck = SimCamera::EraseAck::AfterZeros;
    // Twelve zero bytes come before the acknowledgement, so the wait has to read past them and not
    // take the first byte for a refusal.
    rig.camera->eraseAckZeros = 12;
    prompts->chooserStep = tickAndPress({ 4 }, "deleteBut");
    DialogAnswers answers;
    answers.queueBox(QMessageBox::Ok);
    run(0, true);
    // A second box would be the one that reports unconfirmed erases.
    QCOMPARE(answers.boxes.size(), 1); // the confirmation only
    QCOMPARE(rig.camera->erasedSlots(), QList<int> { 4 });
}

void tst_UsbTransfer::prosthesisModeDownloadsNothing()
{
    rig.camera->setSlot(5, listedSlot(1, QStringLiteral("Cinq"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    rig.camera->setSlot(6, listedSlot(1, QStringLiteral("Six"), QStringLiteral("1Alice"), utc(2021, 5, 2, 11, 0)));
    bool exclusive = false;
    bool allHidden = false;
    prompts->chooserStep = [&](memoryViewer* chooser) {
        const QList<QToolButton*> buttons = chooser->findChildren<QToolButton*>();
        // An exclusive group unticks the first button when the second is clicked, so a case can
        // take one capture at most.
        exclusive = buttons.first()->group()->exclusive();
        allHidden = child<QAbstractButton>(chooser, "acceptToutBut")->isHidden()
            && child<QAbstractButton>(chooser, "deleteBut")->isHidden();
        buttons[0]->click();
        buttons[1]->click(); // one capture at most
        child<QAbstractButton>(chooser, "acceptBut")->click();
    };
    QSignalSpy reload(rig.usb.data(), &usb_device::reloadFicheApresAjoutProthese);
    DialogAnswers answers;
    // Any id other than 0 selects the existing case mode.
    run(12);
    QVERIFY(exclusive);
    QVERIFY(allHidden);
    // A capture was ticked and accepted, yet nothing is read from the camera, no row is stored and
    // no reload is signalled. The session is still ended properly.
    QVERIFY(!rig.camera->wrote(GetFicheDate));
    QCOMPARE(rig.camera->writes.last(), QByteArray("A"));
    QCOMPARE(reload.size(), 0);
    QCOMPARE(caseCount(), 0);
}

// No step is set, so the recorder rejects the chooser. Nothing may be read or erased, but the
// session still has to be ended.
void tst_UsbTransfer::closedChooser()
{
    rig.camera->setSlot(5, listedSlot(0, QStringLiteral("Cinq"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    DialogAnswers answers;
    run();
    QCOMPARE(prompts->requests.size(), 1);
    QVERIFY(!rig.camera->wrote(GetFicheDate));
    QVERIFY(!rig.camera->wrote(EraseFiche));
    QCOMPARE(rig.camera->writes.last(), QByteArray("A"));
}

void tst_UsbTransfer::eraseThree()
{
    // The remainder mixes the kinds: slots 4 and 30 hold shade captures and slot 11 a prosthesis,
    // and erase mode offers them all.
    for (int s : { 4, 11, 30 })
        rig.camera->setSlot(
            s, listedSlot(s % 2, QStringLiteral("P%1").arg(s), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, s)));
    prompts->chooserStep = tickAndPress({ 4, 11, 30 }, "deleteBut");
    DialogAnswers answers;
    answers.queueBox(QMessageBox::Ok);
    run(0, true);
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].title, QStringLiteral("Attention :"));
    QCOMPARE(
        answers.boxes[0].text, QStringLiteral("Veuillez confirmer la demande de suppression de fiche sur l'appareil."));
    QCOMPARE(answers.boxes[0].buttons, (QStringList { QStringLiteral("OK"), QStringLiteral("Annuler") }));
    // Progress is set before each erase, from the number already done: 0, then 100 / 3 = 33, then
    // 200 / 3 = 66. It never shows 100; the progress box is gone at the end instead.
    QCOMPARE(prompts->progress,
        (QList<QPair<QString, int>> {
            { "Suppression fiche 0 / 3", 0 }, { "Suppression fiche 1 / 3", 33 }, { "Suppression fiche 2 / 3", 66 } }));
    QCOMPARE(rig.camera->erasedSlots(), (QList<int> { 4, 11, 30 }));
    QCOMPARE(rig.camera->writes.last(), QByteArray("A"));
    QVERIFY(!prompts->progressBox());
    QCOMPARE(prompts->requests[0].mode, CameraMemory::Mode::Erase);
}

void tst_UsbTransfer::eraseUnplugged()
{
    for (int s : { 4, 11 })
        rig.camera->setSlot(
            s, listedSlot(0, QStringLiteral("P%1").arg(s), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, s)));
    rig.camera->eraseAck = SimCamera::EraseAck::Never;
    // Pulls the plug at the first erase command, so the wait for its acknowledgement runs into a
    // dead link.
    rig.camera->onWrite = [&](const QByteArray& w) {
        if (uchar(w[0]) == EraseFiche)
            rig.camera->unplugged = true;
    };
    prompts->chooserStep = tickAndPress({ 4, 11 }, "deleteBut");
    DialogAnswers answers;
    answers.queueBox(QMessageBox::Ok);
    const qint64 start = rig.clock->elapsedMs();
    run(0, true);
    // The poll ends on the failed queue query instead of waiting out its deadline.
    QVERIFY(rig.clock->elapsedMs() - start < usb_device::EraseDeadlineMs);
    // Slot 11 was ticked too, but after the failure no erase is sent for it.
    QCOMPARE(rig.camera->erasedSlots(), QList<int> { 4 });
}

void tst_UsbTransfer::eraseNeverAcknowledged()
{
    for (int s : { 4, 11 })
        rig.camera->setSlot(
            s, listedSlot(0, QStringLiteral("P%1").arg(s), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, s)));
    rig.camera->eraseAck = SimCamera::EraseAck::Never;
    prompts->chooserStep = tickAndPress({ 4, 11 }, "deleteBut");
    DialogAnswers answers;
    answers.queueBox(QMessageBox::Ok);
    const qint64 start = rig.clock->elapsedMs();
    run(0, true);
    const qint64 spent = rig.clock->elapsedMs() - start;
    // Each slot waits out its own deadline, so two slots take at least twice that time. The 5
    // seconds leave room for the rest of the session.
    QVERIFY2(spent >= 2 * usb_device::EraseDeadlineMs && spent < 2 * usb_device::EraseDeadlineMs + 5000,
        qPrintable(QString::number(spent)));
    QCOMPARE(answers.boxes.size(), 2);
    // The second box, after the confirmation, reports how many erases were not confirmed. The
    // number is the count, as the slots are 4 and 11.
    QVERIFY(answers.boxes[1].text.contains(QStringLiteral(" 2 ")));
    // A missing acknowledgement does not stop the loop: slot 11 is still tried after slot 4 has
    // timed out.
    QCOMPARE(rig.camera->erasedSlots(), (QList<int> { 4, 11 }));
    QCOMPARE(rig.camera->writes.last(), QByteArray("A"));
}

void tst_UsbTransfer::eraseCancelled()
{
    rig.camera->setSlot(4, listedSlot(0, QStringLiteral("P"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    prompts->chooserStep = tickAndPress({ 4 }, "deleteBut");
    DialogAnswers answers;
    // Refuses the confirmation by the text of its button. No erase is sent and no progress shown,
    // but the session is ended as usual.
    answers.queueBox(QStringLiteral("Annuler"));
    run(0, true);
    QVERIFY(!rig.camera->wrote(EraseFiche));
    QCOMPARE(rig.camera->writes.last(), QByteArray("A"));
    QVERIFY(prompts->progress.isEmpty());
}

void tst_UsbTransfer::failedReopen()
{
    rig.camera->setSlot(5, shadeSlot(QStringLiteral("Cinq"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    // The link fails between the choice and the first read. The user must get the interruption
    // message, and nothing more is written to the camera, not even EndSession.
    prompts->chooserStep = [&](memoryViewer* chooser) {
        rig.camera->unplugged = true; // pulled out while choosing
        tickAndPress({ 5 }, "acceptBut")(chooser);
    };
    DialogAnswers answers;
    run();
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].title, QStringLiteral("Erreur"));
    QCOMPARE(answers.boxes[0].text, QStringLiteral("Communication USB interrompue."));
    QVERIFY(!rig.camera->wrote(GetFicheDate));
    QVERIFY(!rig.camera->wrote(EndSession));
    QCOMPARE(caseCount(), 0);
}

void tst_UsbTransfer::deviceLog()
{
    rig.camera->setSlot(5, listedSlot(0, QStringLiteral("Cinq"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    DialogAnswers answers;
    run();
    // The device log is written from the thread pool, so it may not be there yet when run()
    // returns.
    QThreadPool::globalInstance()->waitForDone();
    const auto rows
        = cloudRows(QStringLiteral("SELECT login, kvSerialNumber, kvEmbeddedVersion FROM kelvoranteToLogin"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(0).toString(), Login);
    QCOMPARE(rows[0].value(1).toString(), QStringLiteral("KV2-000000123"));
    // The version is stored cut to its first 31 bytes.
    QCOMPARE(rows[0].value(2).toString(), QString::fromLatin1(rig.camera->version.left(31)));
}

void tst_UsbTransfer::deviceLogEndsBeforeTheLink()
{
    // The device log is still waiting on the cloud when the link goes (the
    // program's shutdown): the link waits for it, and the store can go next.
    rig.camera->setSlot(5, listedSlot(0, QStringLiteral("Cinq"), QStringLiteral("1Alice"), utc(2021, 5, 2, 10, 0)));
    // Taken before the run, so the log's statement on this table has to wait. Without the lock the
    // log could be finished before the link goes, and the test would prove nothing.
    CloudTableLock lock(QStringLiteral("kelvoranteToLogin"));
    QVERIFY(lock.locked);
    DialogAnswers answers;
    run();
    // The lock stays for another 300 ms, so the link below is destroyed while the log is still
    // waiting.
    lock.releaseSoon();
    rig.usb.reset();
    // True only once the lock is being let go, which shows that destroying the link waited for the
    // log instead of leaving it behind.
    QVERIFY(lock.released);
    // The store goes after the link, in the order of a shutdown, and the row must be there all the
    // same.
    rig.sql.reset();
    const auto rows = cloudRows(QStringLiteral("SELECT login, kvSerialNumber FROM kelvoranteToLogin"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(1).toString(), QStringLiteral("KV2-000000123"));
}

QTEST_MAIN(tst_UsbTransfer)
#include "tst_usbtransfer.moc"
