// The ship and the finish asked from a case's editor in the real main window
// of a laboratory while the local database holds the writes to its case
// table (another session's read lock, as a long statement or a backup holds
// it; the local statements have no time-out): the window answers all along,
// and once the table is free the step is done whole, its archive written
// once, the case gone from here and the cloud's row as the step writes it.
#include "core/constants.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/ui/fiche.h"
#include "tests/app/archivefixture.h"
#include "tests/app/labfixture.h"
#include "tests/dispatch/pdfreader.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/guistallwatch.h"
#include "widgets/qcalendarnorva.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;

namespace
{
constexpr uint CloudCase = 5;

// A read lock on the local case table, taken and freed on a thread of its
// own, whatever the window's thread does meanwhile: the program's writes to
// the table wait on it, its reads go on. Once a write is seen waiting the
// lock is held HeldMs more; with no write coming it is freed after
// AwaitedMs.
class LocalWriteHold
{
public:
    // Longer than the stall a window may show, with room.
    static constexpr qint64 HeldMs = 5000;
    static constexpr qint64 AwaitedMs = 60000;

    LocalWriteHold()
    {
        const QSqlDatabase admin = TestDbServer::adminDatabase();
        m_driver = admin.driverName();
        m_host = admin.hostName();
        m_port = admin.port();
        m_user = admin.userName();
        m_password = admin.password();
        m_options = admin.connectOptions();
        m_thread = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_state != State::Starting; });
    }
    ~LocalWriteHold()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    LocalWriteHold(const LocalWriteHold&) = delete;
    LocalWriteHold& operator=(const LocalWriteHold&) = delete;

    bool isLocked()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_state == State::Locked;
    }
    // Whether a write of the program waited on the lock.
    bool writeWaited()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writeWaited;
    }

private:
    enum class State { Starting, Locked, Failed, Freed };

    void setState(State state)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state = state;
        }
        m_changed.notify_all();
    }

    // A statement of another session writing into the case table, waiting
    // on a table lock.
    static bool writeWaiting(const QSqlDatabase& db)
    {
        QSqlQuery query(db);
        return query.exec(QStringLiteral(
                   "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND STATE LIKE "
                   "'Waiting for table%' AND (INFO LIKE 'UPDATE fiche%' OR INFO LIKE 'DELETE FROM fiche%')"))
            && query.next() && query.value(0).toInt() > 0;
    }

    void run()
    {
        const QString name = QStringLiteral("kv_local_write_hold");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(m_driver, name);
            db.setHostName(m_host);
            db.setPort(m_port);
            db.setUserName(m_user);
            db.setPassword(m_password);
            db.setConnectOptions(m_options);
            const bool locked = db.open()
                && QSqlQuery(db).exec(
                    QStringLiteral("LOCK TABLES %1.fiche READ").arg(TestDbServer::localDatabaseName()));
            setState(locked ? State::Locked : State::Failed);
            if (locked) {
                QElapsedTimer since;
                since.start();
                qint64 seenAt = -1;
                std::unique_lock<std::mutex> lock(m_mutex);
                while (!m_stop) {
                    if (seenAt < 0) {
                        lock.unlock();
                        const bool waiting = writeWaiting(db);
                        lock.lock();
                        if (waiting) {
                            seenAt = since.elapsed();
                            m_writeWaited = true;
                        }
                    }
                    if (seenAt >= 0 ? since.elapsed() - seenAt >= HeldMs : since.elapsed() >= AwaitedMs)
                        break;
                    m_changed.wait_for(lock, std::chrono::milliseconds(20));
                }
                lock.unlock();
                QSqlQuery(db).exec(QStringLiteral("UNLOCK TABLES"));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        setState(State::Freed);
    }

    QString m_driver;
    QString m_host;
    int m_port = 0;
    QString m_user;
    QString m_password;
    QString m_options;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Starting;
    bool m_stop = false;
    bool m_writeWaited = false;
};
} // namespace

class tst_HeldLocalWrite : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0;
    // Not the case's date before the ship, nor today's.
    const QDate shipDay = QDate::currentDate().addDays(3);

    // The laboratory's case taken by its user (ship), or the laboratory's
    // own order shipped back (finish).
    uint addCaseFor(const QString& road)
    {
        Exchanged c;
        c.idCloud = CloudCase;
        c.idFiche = CloudCase;
        c.days = 1;
        if (road == QLatin1String("ship")) {
            c.user2 = UserCloud;
        } else {
            c.ownSent = true;
            c.avancement = 2;
            c.user2 = 78;
        }
        return addExchanged(lab, c);
    }

private slots:
    void initTestCase() { QVERIFY(servers.start()); }
    void init() { QVERIFY(servers.reset(&lab)); }
    void cleanup() { closeWindow(window); }

    void stepWhileLocalWritesHeld_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("ship") << "ship";
        QTest::newRow("finish") << "finish";
    }
    void stepWhileLocalWritesHeld()
    {
        QFETCH(QString, road);
        {
            DialogAnswers atLogin;
            window = logIn();
            QVERIFY(window);
        }
        QCOMPARE(addCaseFor(road), CloudCase);
        rebuildCaseList(window.get());
        QPointer<fiche> editor = ArchiveFixture::openEditor(*window, CloudCase);
        QVERIFY(editor);
        QTRY_VERIFY(editor->ficheLoaded);
        DialogAnswers answers;
        qint64 stall = -1;
        bool waited = false;
        {
            LocalWriteHold hold;
            QVERIFY(hold.isLocked());
            GuiStallWatch stalls;
            // The ship's date chosen in its dialog; the finish's question answered.
            DialogPoller<ShipDateDialog> shipDates;
            shipDates.queue([this](ShipDateDialog& dialog) {
                dialog.calendar->setSelectedDate(shipDay);
                dialog.accept();
            });
            const int asked = road == QLatin1String("finish") ? 1 : 0;
            if (asked)
                answers.queueBox(QMessageBox::Ok);
            QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("butVal")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(answers.boxes.size() > asked || !localExists(CloudCase), 60000);
            QTRY_VERIFY(!window->transfersRunning().contains(CloudCase));
            stall = stalls.longest();
            qInfo() << "longest stall (ms):" << stall << "measured:" << stalls.measured();
            waited = hold.writeWaited();
        }
        QVERIFY2(waited, "no write of the step met the held table");
        QVERIFY2(stall >= 0 && stall < GuiStallWatch::BoundMs, qPrintable(QString::number(stall)));
        // Done whole once the table was free: told nothing but the finish's
        // question, the case gone, one archive, the cloud as the step writes it.
        QCOMPARE(boxLines(answers).size(), road == QLatin1String("finish") ? 1 : 0);
        QTRY_VERIFY(!localExists(CloudCase));
        ArchiveFixture::verifyArchives(servers.archive.path(), 1);
        if (road == QLatin1String("ship")) {
            QCOMPARE(cloudValue(QStringLiteral("avancement"), CloudCase).toInt(), 2);
            QCOMPARE(cloudValue(QStringLiteral("dateDeliver"), CloudCase).toDate(), shipDay);
            // The archive states the date the ship was given.
            const QStringList archives
                = ArchiveFixture::filesEndingWith(servers.archive.path(), QStringLiteral(".pdf"));
            QCOMPARE(archives.size(), 1);
            const QString told = QDateTime(shipDay, QTime(0, 0), Qt::UTC).toLocalTime().toString(DateFormat);
            QVERIFY2(PdfReader::text(archives.first()).contains(told), qPrintable(told));
        } else {
            QCOMPARE(cloudValue(QStringLiteral("COUNT(*)"), CloudCase).toInt(), 0);
        }
    }
};

QTEST_MAIN(tst_HeldLocalWrite)
#include "tst_heldlocalwrite.moc"
