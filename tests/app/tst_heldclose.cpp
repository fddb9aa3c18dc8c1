// The program asked to end (a termination signal, the window's close button)
// in the real main window of a laboratory while one of its cloud roads waits
// on a held cloud: the order box's and the deadline box's acceptance and
// rejection, the practitioner's read, the laboratory's ship, the practice's
// finish and the deadlines' validation. Whatever the road and however it
// ended, the window is given back and the program ends within two seconds
// with exit code 0; asked while the ship's or the finish's archive is
// painted, the same; no half document and no archive of the step cut is
// left. A ship, a finish or a validation whose statement then lands is
// completed at the next start: one archive, the local copy gone as the step
// has it. The ship and the finish also keep the window answering
// while they write the case's archive, the cloud answering or held.

#include "app/orderrejectdialog.h"
#include "app/signalcloser.h"
#include "core/threadpool.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/ui/fiche.h"
#include "store/cloudroad.h"
#include "tests/app/archivefixture.h"
#include "tests/app/labfixture.h"
#include "tests/support/timebounds.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testphoto.h"
#include "widgets/textedit.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <functional>
#include <optional>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;
using namespace ArchiveFixture;

namespace
{
constexpr uint CloudCase = 5;
// Inside the held statement's read time-out (5 s) once the road waits.
constexpr int IntoTheWaitMs = 1500;
// Once a step's statement is held, with time left to free it before its
// read time-out after the close.
constexpr int IntoTheStatementMs = 500;

// Calls what() once when() holds (polled every 10 ms from when it is made),
// after delayMs; then notes when the window has stopped.
class EndWatch
{
public:
    EndWatch(Orvel_Tane* window, std::function<bool()> when, int delayMs, std::function<void()> what)
        : m_window(window)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, when, delayMs, what] {
            if (!m_askedAt.isValid() && !m_seen.isValid() && when()) {
                m_seen.start();
            }
            if (!m_askedAt.isValid() && m_seen.isValid() && m_seen.elapsed() >= delayMs) {
                m_askedAt.start();
                what();
            }
            if (m_askedAt.isValid() && m_stoppedAfter < 0 && m_window && m_window->isStopped())
                m_stoppedAfter = m_askedAt.elapsed();
        });
        m_poll.start(10);
    }
    bool asked() const { return m_askedAt.isValid(); }
    // From the ask to the window's stop; -1 before.
    qint64 stoppedAfter() const { return m_stoppedAfter; }

private:
    QPointer<Orvel_Tane> m_window;
    QTimer m_poll;
    QElapsedTimer m_seen;
    QElapsedTimer m_askedAt;
    qint64 m_stoppedAfter = -1;
};
} // namespace

class tst_HeldClose : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0;

    void buildList() { rebuildCaseList(window.get()); }
    // The case the row's road works on, then the list built; the case's id.
    uint addCaseFor(const QString& road)
    {
        Exchanged c;
        c.idCloud = CloudCase;
        c.idFiche = CloudCase;
        c.days = 1;
        // Four camera photos: their archive pages are the ship's and the
        // finish's own work.
        const QByteArray stored = qCompress(cameraPhoto());
        const QVariantMap photos { { "contexte1", stored }, { "contexte2", stored }, { "contexte3", stored },
            { "contexte4", stored } };
        if (road == QLatin1String("deadline acceptance")) {
            c.days = 10; // at its acceptance deadline
        } else if (road == QLatin1String("deadline validation")) {
            c.days = 30; // taken, past its realisation deadline
            c.user2 = UserCloud;
        } else if (road == QLatin1String("ship")) {
            c.user2 = UserCloud; // accepted by the laboratory's user
            c.local = photos;
        } else if (road == QLatin1String("finish")) {
            c.ownSent = true; // the practice's order, shipped back
            c.avancement = 2;
            c.user2 = 78;
            c.local = photos;
        }
        return addExchanged(lab, c);
    }
    static QToolButton* validButton(fiche* editor) { return editor->findChild<QToolButton*>(QStringLiteral("butVal")); }
    // The window closed once it stopped, and a new one logged in, as the
    // program's next start (the boxes answered by the test's answers).
    void startAgain()
    {
        closeWindow(window);
        endLoops();
        // The login's refresh finds no returned case.
        DialogPoller<RejectionDialog> rejections;
        window = logIn();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(!CloudRoad::anyRunning() && window->isEnabled(), 30000);
        QCOMPARE(rejections.shown, 0);
    }
    // A close ends the application's event loops, and every local loop
    // would end at once until one runs again: one runs for what comes next.
    static void endLoops()
    {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

private slots:
    void initTestCase() { QVERIFY(servers.start()); }
    void init()
    {
        QVERIFY(servers.reset(&lab));
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO utilisateur (idUtilisateurCloud, nom, prenom, idSocieteCloud) VALUES (%1, "
                           "'Martin', 'Paul', %2)")
                .arg(SenderUser)
                .arg(Sender)));
    }
    void cleanup()
    {
        closeWindow(window);
        endLoops();
    }

    // Rows: the road, the table held, and how the program is asked to end
    // once the road waits on the held statement.
    void endWhileARoadWaits_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("how");
        for (const char* how : { "SIGTERM", "close" }) {
            const QString h = QLatin1String(how);
            QTest::addRow("deadline acceptance, %s", how) << "deadline acceptance"
                                                          << "fiche" << h;
            QTest::addRow("deadline validation, %s", how) << "deadline validation"
                                                          << "fiche" << h;
            QTest::addRow("order box acceptance, %s", how) << "order acceptance"
                                                           << "fiche" << h;
            QTest::addRow("order box rejection, %s", how) << "order rejection"
                                                          << "fiche" << h;
            QTest::addRow("practitioner's read, %s", how) << "practitioner"
                                                          << "utilisateur" << h;
            QTest::addRow("ship, %s", how) << "ship"
                                           << "fiche" << h;
            QTest::addRow("finish, %s", how) << "finish"
                                             << "fiche" << h;
            // Asked while the case's archive is painted, before the road.
            QTest::addRow("ship's archive, %s", how) << "ship archive"
                                                     << "fiche" << h;
            QTest::addRow("finish's archive, %s", how) << "finish archive"
                                                       << "fiche" << h;
        }
    }
    void endWhileARoadWaits()
    {
        QFETCH(QString, road);
        QFETCH(QString, held);
        QFETCH(QString, how);
        const bool duringArchive = road.endsWith(QLatin1String(" archive"));
        if (duringArchive)
            road.chop(int(qstrlen(" archive")));
        {
            DialogAnswers atLogin;
            window = logIn();
            QVERIFY(window);
        }
        const uint id = addCaseFor(road);
        QCOMPARE(id, CloudCase);
        DialogAnswers answers;
        const bool deadline = road.startsWith(QLatin1String("deadline "));
        if (!deadline)
            buildList();
        QPointer<fiche> editor;
        if (road == QLatin1String("ship") || road == QLatin1String("finish")) {
            editor = openEditor(*window, id);
            QVERIFY(editor);
        }
        SignalCloser closer;
        QVERIFY(closer.isActive());
        closer.setWindow(window.get());
        CloudTableLock lock(held);
        QVERIFY(lock.isLocked());

        // When the road waits: the ship and the finish once their transfer
        // shows on the list (or, asked during their archive, once its
        // document is being painted), the others once their road runs.
        const QString archiveFolder = servers.archive.path();
        QString roadName;
        std::function<bool()> waits;
        if (duringArchive) {
            waits = [archiveFolder] { return !filesEndingWith(archiveFolder, QStringLiteral(".part")).isEmpty(); };
        } else if (road == QLatin1String("ship") || road == QLatin1String("finish")) {
            waits = [this, id] { return window->transfersRunning().contains(id); };
        } else {
            roadName = road == QLatin1String("deadline acceptance") ? QStringLiteral("order-acceptance")
                : road == QLatin1String("deadline validation")      ? QStringLiteral("order-deadlines")
                : road == QLatin1String("order acceptance")         ? QStringLiteral("order-accept")
                : road == QLatin1String("order rejection")          ? QStringLiteral("order-reject")
                                                                    : QStringLiteral("order-practitioner");
            waits = [roadName] { return CloudRoad::isRunning(roadName); };
        }
        // A ship, a finish or a validation is asked to end soon into its
        // statement, so that the lock goes well within its read time-out.
        const bool landing = !duringArchive
            && (road == QLatin1String("ship") || road == QLatin1String("finish")
                || road == QLatin1String("deadline validation"));
        EndWatch end(window.get(), waits, duringArchive ? 0 : landing ? IntoTheStatementMs : IntoTheWaitMs, [&] {
            if (how == QLatin1String("SIGTERM"))
                QCOMPARE(::raise(SIGTERM), 0);
            else
                QMetaObject::invokeMethod(window.get(), "close", Qt::QueuedConnection);
        });

        DialogPoller<OrderRejectDialog> reasons;
        reasons.queue([](OrderRejectDialog& dialog) {
            dialog.findChild<textEdit*>(QStringLiteral("reasonEdit"))->setPlainText(QStringLiteral("Non"));
            dialog.findChild<QPushButton*>(QStringLiteral("validateButton"))->click();
        });
        DialogPoller<ShipDateDialog> shipDates;
        shipDates.queue([](ShipDateDialog& dialog) { dialog.accept(); });
        if (deadline) {
            if (road == QLatin1String("deadline acceptance"))
                answers.queueBox(QStringLiteral("Accepter la commande"));
            buildList();
        } else if (road == QLatin1String("ship") || road == QLatin1String("finish")) {
            answers.queueBox(QMessageBox::Ok); // the finish's question
            QTest::mouseClick(validButton(editor), Qt::LeftButton);
        } else {
            answers.queueBox(road == QLatin1String("order rejection") ? QStringLiteral("Rejeter la commande")
                                                                      : QStringLiteral("Accepter la commande"));
            QTest::mouseClick(buttonOf(*window, id), Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(end.asked(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), 20000);
        QTRY_VERIFY(end.stoppedAfter() >= 0);
        QVERIFY2(end.stoppedAfter() < TimeBounds::CloseMs, qPrintable(QString::number(end.stoppedAfter())));
        QCOMPARE(window->exitCode(), 0);
        // Nothing told of a road the close gave up.
        for (const QString& line : boxLines(answers))
            QVERIFY2(!line.contains(QStringLiteral("cloud"), Qt::CaseInsensitive), qPrintable(line));
        // The case is still here: no local change cut the close, none made
        // after it.
        lock.unlock();
        QTest::qWait(500);
        QVERIFY(localExists(id));
        // No painting was left running or half written, and no archive of a
        // step the close cut stands in the tree.
        QCOMPARE(filesEndingWith(archiveFolder, QStringLiteral(".part")), QStringList());
        QCOMPARE(filesEndingWith(archiveFolder, QStringLiteral(".pdf")), QStringList());
        if (road != QLatin1String("ship") && road != QLatin1String("finish")
            && road != QLatin1String("deadline validation"))
            return;

        // The held statement of a step under way lands once the lock has
        // gone; one asked to end during its archive never began.
        const auto stepLanded = [&] {
            return road == QLatin1String("finish") ? cloudValue(QStringLiteral("COUNT(*)"), id).toInt() == 0
                                                   : cloudValue(QStringLiteral("avancement"), id).toInt() == 2;
        };
        if (!duringArchive)
            QTRY_VERIFY_WITH_TIMEOUT(stepLanded(), 20000);
        // Its task has ended without a local write after the close.
        QVERIFY(kvNetworkPool()->waitForDone(20000));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QVERIFY(localExists(id));
        QCOMPARE(filesEndingWith(archiveFolder, QStringLiteral(".pdf")), QStringList());

        // The next start: its refresh completes a step that landed as the
        // road would have, once; one that never began is left as it was.
        startAgain();
        QTRY_VERIFY_WITH_TIMEOUT(localExists(id) == duringArchive, 30000);
        QTRY_VERIFY(!CloudRoad::anyRunning());
        QCOMPARE(stepLanded(), !duringArchive);
        if (road == QLatin1String("finish") && duringArchive)
            QCOMPARE(cloudValue(QStringLiteral("avancement"), id).toInt(), 2);
        if (road == QLatin1String("ship") && duringArchive)
            QCOMPARE(cloudValue(QStringLiteral("avancement"), id).toInt(), 1);
        verifyArchives(archiveFolder, duringArchive ? 0 : 1);
        // The order row as the step writes it.
        if (!duringArchive)
            QCOMPARE(cloudValue(QStringLiteral("etat"), id, QStringLiteral("commandes")).toInt(),
                road == QLatin1String("finish") ? 3 : 2);
        const QStringList archives = filesEndingWith(archiveFolder, QStringLiteral(".pdf"));
        // A refresh and a page build after it write nothing more.
        refreshOnce(*window);
        buildList();
        QCOMPARE(filesEndingWith(archiveFolder, QStringLiteral(".pdf")), archives);
        QCOMPARE(localExists(id), duringArchive);
    }

    // The ship and the finish with four camera photos, the cloud answering
    // or holding the table of cases: from the click that confirms them until
    // they are done or told not done, the window never stalls.
    void windowAnswersDuringTheTransition_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("held");
        QTest::newRow("ship") << "ship" << false;
        QTest::newRow("ship, case table held") << "ship" << true;
        QTest::newRow("finish") << "finish" << false;
        QTest::newRow("finish, case table held") << "finish" << true;
    }
    void windowAnswersDuringTheTransition()
    {
        QFETCH(QString, road);
        QFETCH(bool, held);
        {
            DialogAnswers atLogin;
            window = logIn();
            QVERIFY(window);
        }
        const uint id = addCaseFor(road);
        QCOMPARE(id, CloudCase);
        buildList();
        QPointer<fiche> editor = openEditor(*window, id);
        QVERIFY(editor);
        std::optional<CloudTableLock> lock;
        if (held) {
            lock.emplace(QStringLiteral("fiche"));
            QVERIFY(lock->isLocked());
        }
        std::optional<GuiStallWatch> stalls;
        DialogAnswers answers;
        DialogPoller<ShipDateDialog> shipDates;
        shipDates.queue([&](ShipDateDialog& dialog) {
            stalls.emplace();
            dialog.accept();
        });
        if (road == QLatin1String("finish")) {
            answers.whileNextOpen = [&] { stalls.emplace(); };
            answers.queueBox(QMessageBox::Ok);
        }
        QTest::mouseClick(validButton(editor), Qt::LeftButton);
        if (held)
            QTRY_VERIFY_WITH_TIMEOUT(answers.boxes.size() == (road == QLatin1String("finish") ? 2 : 1), 30000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!localExists(id), 30000);
        QVERIFY(stalls);
        qInfo() << "longest stall (ms):" << stalls->longest();
        QVERIFY2(stalls->longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls->longest())));
        QVERIFY(window->isEnabled());
        if (held) {
            QVERIFY(localExists(id));
            QVERIFY(editor);
        } else {
            QTRY_VERIFY(!editor);
            QTRY_VERIFY(!window->transfersRunning().contains(id));
        }
    }
};

QTEST_MAIN(tst_HeldClose)
#include "tst_heldclose.moc"
