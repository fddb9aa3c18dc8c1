// The cloud roads of the case list in the real main window of a laboratory
// while the test cloud answers its check but holds the table of cases (a
// write lock of the test): the automatic changes of the order deadlines and
// the archiving from a case's menu. The window answers all along, the failure
// is told, nothing is lost or made twice, and with the cloud answering again
// the change is made once.

#include "order/orderdeadlines.h"
#include "store/cloudroad.h"
#include "tests/app/labfixture.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testphoto.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMenu>
#include <QtTest>

#include <optional>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;

namespace
{
const QString Rejection
    = QStringLiteral("Cette fiche a été rejetée automatiquement car le prothésiste ne l'a pas traitée dans les temps.");
const QString SummaryHead = QStringLiteral("Attention: Les fiches suivantes ont changé automatiquement d'état :\n");
const QString SummaryTail(48, QLatin1Char(' '));
const QString DeadlinesNotDone = QStringLiteral(
    "Le cloud n'a pas répondu à temps : les commandes dont le délai est dépassé n'ont pas toutes changé d'état. Il "
    "sera de nouveau essayé à la prochaine actualisation.");
} // namespace

class tst_HeldDeadlines : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0;

    // An order exchanged with the practice, its local and cloud ids alike.
    bool addOrder(
        uint id, int days, uint user2, bool ownSent, int avancement, double version = 1.201, QVariantMap local = {})
    {
        Exchanged c;
        c.local = local;
        c.idCloud = id;
        c.idFiche = id;
        c.days = days;
        c.user2 = user2;
        c.ownSent = ownSent;
        c.avancement = avancement;
        c.version = version;
        return addExchanged(lab, c) == id;
    }
    // A page build of the list, as the search box's Return asks for it; its
    // time in ms.
    qint64 buildList()
    {
        QElapsedTimer clock;
        clock.start();
        rebuildCaseList(window.get());
        return clock.elapsed();
    }

private slots:
    void initTestCase() { QVERIFY(servers.start()); }
    void init() { QVERIFY(servers.reset(&lab)); }
    void cleanup()
    {
        closeWindow(window);
        OrderDeadlines::setClock({});
    }

    // Received orders past their deadlines while the cloud's case table is
    // held: the list builds with the window answering and says the changes
    // were not made; every case is still here. The cloud back, the next build
    // rejects each once and sums them up; the build after finds nothing.
    void rejectionsWithHeldCloud_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("version");
        QTest::newRow("untaken past the realisation deadline") << 40 << 1.201;
        QTest::newRow("newer case past the acceptance deadline") << 12 << 2.0;
    }
    void rejectionsWithHeldCloud()
    {
        QFETCH(int, days);
        QFETCH(double, version);
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        const QList<uint> ids = { 15, 20 };
        for (uint id : ids) // untaken, sent back to the practice
            QVERIFY(addOrder(id, days, 0, false, 1, version));

        const quint64 opens = SQL_tools::windowThreadCloudOpens();
        {
            CloudTableLock lock(QStringLiteral("fiche"));
            QVERIFY(lock.isLocked());
            GuiStallWatch stalls;
            const qint64 took = buildList();
            QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
            QVERIFY2(took < CloudRoad::DefaultDeadlineMs + 3000, qPrintable(QString::number(took)));
            QVERIFY(window->isEnabled());
            QCOMPARE(deadlineNotices(*window), QStringList { DeadlinesNotDone });
            QCOMPARE(boxLines(answers), QStringList());
            for (uint id : ids)
                QVERIFY(localExists(id));
        }
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), opens);

        // A statement the held road left on the server may land as the lock goes.
        QTest::qWait(500);
        GuiStallWatch stalls;
        buildList();
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        QCOMPARE(boxLines(answers), QStringList { SummaryHead + QStringLiteral("Rejetées : 15 20\n") + SummaryTail });
        QCOMPARE(deadlineNotices(*window), QStringList());
        for (uint id : ids) {
            QVERIFY(!localExists(id));
            QCOMPARE(cloudValue(QStringLiteral("avancement"), id).toInt(), 0);
            QCOMPARE(cloudValue(QStringLiteral("note_realisation"), id).toString(), Rejection);
            QCOMPARE(cloudValue(QStringLiteral("etat"), id, QStringLiteral("commandes")).toInt(), -1);
        }

        buildList();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), opens);
    }

    // Two received orders past their deadline; the cloud goes silent (another
    // road's statement timed out) while the first rejection waits on the held
    // case table, which then lets it through: the first is made, the second
    // waits for the next build, and the banner tells the silence, never a
    // refusal.
    void silenceMetMidwayIsToldAsSilence()
    {
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        const QList<uint> ids = { 15, 20 };
        for (uint id : ids)
            QVERIFY(addOrder(id, 40, 0, false, 1));
        auto lock = std::make_unique<CloudTableLock>(QStringLiteral("fiche"));
        QVERIFY(lock->isLocked());
        // Once a statement waits on the held table: the cloud taken as
        // silent, then the table freed.
        bool struck = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (struck
                || value(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE LIKE "
                                        "'Waiting for table%'"))
                        .toInt()
                    == 0)
                return;
            struck = true;
            SQL_tools::noteCloudTimeout();
            lock.reset();
        });
        watch.start(20);
        buildList();
        watch.stop();
        QVERIFY(struck);
        QCOMPARE(deadlineNotices(*window), QStringList { DeadlinesNotDone });
        int left = 0;
        for (uint id : ids)
            left += localExists(id) ? 1 : 0;
        QCOMPARE(left, 1);
    }

    // A validation and an archiving due while the case table is held: the
    // build ends within the road's deadline and says so; both cases stay. The
    // cloud back, the next build makes each once.
    void validationAndArchivingWithHeldCloud()
    {
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        QVERIFY(addOrder(7, 30, UserCloud, false, 1)); // taken past the realisation deadline
        QVERIFY(addOrder(12, 12, 0, true, 2)); // shipped to the laboratory's own order, left alone

        {
            CloudTableLock lock(QStringLiteral("fiche"));
            QVERIFY(lock.isLocked());
            const qint64 took = buildList();
            // The archive documents are written on the window's thread first.
            QVERIFY2(took < CloudRoad::DefaultDeadlineMs + 15000, qPrintable(QString::number(took)));
            QVERIFY(window->isEnabled());
            QCOMPARE(deadlineNotices(*window), QStringList { DeadlinesNotDone });
            QCOMPARE(boxLines(answers), QStringList());
            QVERIFY(localExists(7));
            QVERIFY(localExists(12));
        }

        QTest::qWait(500);
        buildList();
        QCOMPARE(boxLines(answers),
            QStringList { SummaryHead + QStringLiteral("Validées : 7\nArchivées : 12\n") + SummaryTail });
        QCOMPARE(deadlineNotices(*window), QStringList());
        QVERIFY(!localExists(7));
        QVERIFY(!localExists(12));
        QCOMPARE(cloudValue(QStringLiteral("avancement"), 7).toInt(), 2);
        QCOMPARE(cloudValue(QStringLiteral("etat"), 7, QStringLiteral("commandes")).toInt(), 2);
        QCOMPARE(cloudValue(QStringLiteral("COUNT(*)"), 12).toInt(), 0);
        QCOMPARE(cloudValue(QStringLiteral("etat"), 12, QStringLiteral("commandes")).toInt(), 3);

        buildList();
        QCOMPARE(answers.boxes.size(), 1);
    }

    // A validation or an archiving due, the case with four camera photos,
    // the cloud answering or its case table held: from when its archive
    // document is begun until the build ends, the window never stalls (the
    // document is painted while it answers); the document is whole once the
    // change is made, and gone when the held cloud refused it.
    void archiveWhileTheWindowAnswers_data()
    {
        QTest::addColumn<bool>("validation");
        QTest::addColumn<bool>("held");
        QTest::newRow("validation") << true << false;
        QTest::newRow("validation, case table held") << true << true;
        QTest::newRow("archiving") << false << false;
        QTest::newRow("archiving, case table held") << false << true;
    }
    void archiveWhileTheWindowAnswers()
    {
        QFETCH(bool, validation);
        QFETCH(bool, held);
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        const QByteArray stored = qCompress(cameraPhoto());
        const QVariantMap photos { { "contexte1", stored }, { "contexte2", stored }, { "contexte3", stored },
            { "contexte4", stored } };
        // Taken past the realisation deadline, or shipped to the laboratory's own order.
        const uint id = validation ? 7 : 12;
        QVERIFY(validation ? addOrder(id, 30, UserCloud, false, 1, 1.201, photos)
                           : addOrder(id, 12, 0, true, 2, 1.201, photos));

        std::optional<CloudTableLock> lock;
        if (held) {
            lock.emplace(QStringLiteral("fiche"));
            QVERIFY(lock->isLocked());
        }
        const auto inTheArchive = [this](const QString& ending) {
            QStringList found;
            QDirIterator files(servers.archive.path(), QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                if (path.endsWith(ending))
                    found << path;
            }
            return found;
        };
        // The case is read into an editor before: the watch starts with the document.
        std::optional<GuiStallWatch> stalls;
        QTimer begun;
        QObject::connect(&begun, &QTimer::timeout, [&] {
            if (!stalls && !inTheArchive(QStringLiteral(".part")).isEmpty())
                stalls.emplace();
        });
        begun.start(10);
        buildList();
        begun.stop();
        QVERIFY(stalls);
        qInfo() << "longest stall (ms):" << stalls->longest();
        QVERIFY2(stalls->longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls->longest())));
        QVERIFY(window->isEnabled());
        QCOMPARE(inTheArchive(QStringLiteral(".part")), QStringList());
        // A change the held cloud refused leaves no archive.
        const QStringList documents = inTheArchive(QStringLiteral(".pdf"));
        QCOMPARE(documents.size(), held ? 0 : 1);
        if (held) {
            QVERIFY(localExists(id));
            return;
        }
        QFile document(documents.first());
        QVERIFY(document.open(QIODevice::ReadOnly));
        const QByteArray bytes = document.readAll();
        QVERIFY(bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF"));
        QCOMPARE(localExists(id), held);
    }

    // The box "Nouvelle commande" answered "Accepter la commande" while the
    // case table is held: the window answers while the order is taken on the
    // cloud and the refusal is told; the cloud back, the order is this
    // user's on both sides and nothing is asked again.
    void acceptanceWithHeldCloud()
    {
        {
            DialogAnswers atLogin;
            window = logIn();
            QVERIFY(window);
        }
        QVERIFY(addOrder(5, 10, 0, false, 1)); // received, untaken, at its acceptance deadline
        {
            CloudTableLock lock(QStringLiteral("fiche"));
            QVERIFY(lock.isLocked());
            // Watched from the click on "Accepter la commande" (the box reads
            // its details before it shows).
            std::optional<GuiStallWatch> watch;
            quint64 opensBefore = 0;
            QStringList titles;
            QString told;
            DialogPoller<QMessageBox> boxes;
            boxes.queue([&](QMessageBox& box) {
                titles << box.windowTitle();
                for (QAbstractButton* button : box.buttons()) {
                    if (button->text() == QLatin1String("Accepter la commande")) {
                        watch.emplace();
                        opensBefore = SQL_tools::windowThreadCloudOpens();
                        button->click();
                    }
                }
            });
            boxes.queue([&](QMessageBox& box) {
                titles << box.windowTitle();
                told = box.text();
                box.accept();
            });
            buildList();
            QVERIFY(watch);
            QCOMPARE(SQL_tools::windowThreadCloudOpens(), opensBefore);
            QVERIFY2(watch->longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(watch->longest())));
            // Cut while its update was under way: it may land still, and is
            // told so, never as refused.
            QCOMPARE(titles, (QStringList { QStringLiteral("Nouvelle commande"), QStringLiteral("Nouvelle commande") }));
            QVERIFY2(told.contains(QStringLiteral("peut-être été acceptée")), qPrintable(told));
            QVERIFY(window->isEnabled());
        }
        // The acceptance was told as not done: whatever the held statement
        // does once the lock goes, the order is this user's or nobody's,
        // never another's, and the case stays in the list.
        QTest::qWait(500);
        DialogAnswers answers;
        buildList();
        const uint onCloud = cloudValue(QStringLiteral("idCloudUser2"), 5).toUInt();
        QVERIFY2(onCloud == 0 || onCloud == UserCloud, qPrintable(QString::number(onCloud)));
        const uint here = localValue(QStringLiteral("idCloudUser2"), 5).toUInt();
        QVERIFY2(here == 0 || here == UserCloud, qPrintable(QString::number(here)));
        QVERIFY(buttonOf(*window, 5));
    }
};

QTEST_MAIN(tst_HeldDeadlines)
#include "tst_helddeadlines.moc"
