// A laboratory's refresh through the real main window against a cloud that is
// slow but keeps moving: the pictures of its received cases come over a link
// that passes a bounded number of bytes a second, or each of the cloud
// database's answers comes 1 to 2 s late. The refresh is cut only by a
// silence as long as its step's deadline: it completes, is told done, the bar
// shows the cases and the bytes, the automatic acceptance runs after it and
// the window answers all along. A refresh given up mid-way (a table of the
// cloud held at a case's step, a close during a slow download) applies no
// case after the window said so, and the next refresh completes it.

#include "cloud/autoexport.h"
#include "cloud/cloudrefresh.h"
#include "cloudstorage/cloud_object_name.h"
#include "core/constants.h"
#include "core/threadpool.h"
#include "store/cloudroad.h"
#include "store/sql_tools.h"
#include "tests/app/labfixture.h"
#include "tests/support/bannertexts.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/slowrelay.h"
#include "tests/support/timebounds.h"
#include "widgets/dialogseams.h"
#include "widgets/messenger.h"

#include <JlCompress.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>
#include <memory>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;

namespace
{
const QString HeldNotice = QStringLiteral("Le cloud n'a pas répondu à temps : les fiches affichées sont celles de "
                                          "cet ordinateur. Il sera de nouveau essayé à la prochaine actualisation.");
const QString AutoOn = QStringLiteral("prefFicheAuto:needed;prefAutoAccept:needed;prefFicheAutoName:needed");
// The step's silence taken by the rows with slow pictures: each case's
// pictures then take about three times as long to come.
constexpr int SilenceMs = 2000;
constexpr int PictureMs = 3 * SilenceMs;
// The lateness of each answer in the row whose every answer is late: well
// within the step's silence, and within the silence the cloud's check takes
// for its one answer (a road's first call) with room for the relay's own
// delay on a loaded machine, while the refresh takes many times as long.
constexpr int LateMinMs = 1000;
constexpr int LateMaxMs = TimeBounds::LateAnswerMaxMs;
static_assert(LateMaxMs * 3 <= SQL_tools::CloudCheckTimeoutS * 1000 * 2, "a late answer would count as a silence");
// How long the links to the cloud may pass nothing before a refresh that has
// not ended counts as hung: a slow refresh takes as long as its answers make
// it, only a standstill fails it.
constexpr int StandstillMs = 90000;
constexpr int HeldSilenceMs = 3000;
constexpr uint FirstCase = 71;
constexpr int Contexts = 2;

// A view of the mouth as a case stores it (a compressed JPEG), whose noise
// keeps it large, so that its download over a slow link takes a while.
QByteArray contextPhoto(int n)
{
    QImage image(480, 360, QImage::Format_RGB32);
    QRandomGenerator noise(quint32(n + 1));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, noise.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return qCompress(bytes);
}

// The texts the loading bar showed, sampled from the event loop.
class BarTexts : public QObject
{
public:
    // stalls: the watch whose longest stall is taken when the automatic
    // export starts (its own work on the window's thread is no wait on the
    // cloud).
    BarTexts(QProgressBar* bar, const GuiStallWatch* stalls)
    {
        connect(&timer, &QTimer::timeout, this, [this, bar, stalls] {
            if (bar->isVisible() && !seen.contains(bar->format()))
                seen << bar->format();
            if (refreshStall < 0 && bar->format().startsWith(QStringLiteral("Export automatique")))
                refreshStall = stalls->longest();
        });
        timer.start(20);
    }
    bool any(const QString& part) const
    {
        for (const QString& text : seen)
            if (text.contains(part))
                return true;
        return false;
    }
    QStringList seen;
    qint64 refreshStall = -1;

private:
    QTimer timer;
};
} // namespace

class tst_SlowRefresh : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    uint lab = 0;
    std::unique_ptr<QTemporaryDir> exports;
    // The object store and the cloud database, each behind a relay.
    std::unique_ptr<SlowRelay> store;
    std::unique_ptr<SlowRelay> database;
    std::unique_ptr<Orvel_Tane> window;

    QString folder() const { return exports->filePath(QStringLiteral("out")); }
    QStringList banner() const { return bannerTexts(window->findChild<messenger*>()); }
    QProgressBar* bar() const { return window->findChild<QProgressBar*>(QStringLiteral("loadingBar")); }
    bool usable() const
    {
        auto* head = window->findChild<QWidget*>(QStringLiteral("headWidget"));
        return window->isEnabled() && head && head->isEnabled() && bar() && !bar()->isVisible();
    }
    void clickRefresh()
    {
        QMetaObject::invokeMethod(
            window->findChild<QAbstractButton*>(QStringLiteral("refreshFiches")), "click", Qt::QueuedConnection);
    }
    // The stored pictures of a case: the capture's two, then its views.
    static QList<QByteArray> pictures(uint idCloud, int contexts)
    {
        QList<QByteArray> out = { capture().storedPhotoDent(), capture().storedCarteDent() };
        for (int n = 1; n <= contexts; ++n)
            out << contextPhoto(int(idCloud) * 10 + n);
        return out;
    }
    // A case a practice sent to the laboratory, not fetched yet: its cloud
    // row and order row, and its pictures in the store. The bytes of its
    // pictures.
    qint64 seedSentCase(uint idCloud, int contexts = Contexts)
    {
        const synth::Capture& c = capture();
        if (!TestDbServer::execCloud(
                QStringLiteral("INSERT INTO fiche (idFicheCloud, idFiche, send, idUser, idCloudUser1, idCloudSociete, "
                               "idCloudSociete2, idCloudUser2, avancement, version, nom, prenom, nom_societe1, "
                               "nom_societe2, date_modif, date_creation, id_dent, isIntensityLambdas, "
                               "matrice_calibration, VARCHAR1) VALUES (%1, %1, 0, 1, %2, %3, %4, 0, 1, 1.201, "
                               "'Patient%1', 'Léa', %5, %6, UTC_TIMESTAMP(), UTC_TIMESTAMP(), 2311, %7, X'%8', "
                               "'numBonCommande:BC-%1')")
                    .arg(idCloud)
                    .arg(SenderUser)
                    .arg(Sender)
                    .arg(lab)
                    .arg(quoted(CompanyName), quoted(LabName))
                    .arg(c.isIntensityLambdas ? 1 : 0)
                    .arg(QString::fromLatin1(c.matrice_calibration.toHex())))
            || !TestDbServer::execCloud(
                QStringLiteral("INSERT INTO commandes (loginRecepteur, etat, idCloudFiche) VALUES (%1, 1, %2)")
                    .arg(quoted(LabLogin))
                    .arg(idCloud)))
            return 0;
        const QList<QByteArray> bytes = pictures(idCloud, contexts);
        const QStringList suffixes = CloudObjectName::sentSuffixes();
        qint64 total = 0;
        for (int i = 0; i < bytes.size(); ++i) {
            servers.rig.server()->putObject(BuildLabel, CloudObjectName::make(idCloud, suffixes.at(i)), bytes.at(i));
            total += bytes.at(i).size();
        }
        return total;
    }
    static int localCopies(uint idCloud)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idCloudFiche = %1").arg(idCloud)).toInt();
    }
    // The case fetched whole: one local copy holding every picture, and the
    // cloud row marked as fetched.
    void verifyFetched(uint idCloud, int contexts = Contexts)
    {
        QCOMPARE(localCopies(idCloud), 1);
        const QList<QByteArray> bytes = pictures(idCloud, contexts);
        const QStringList columns = { "photo_dent", "carte_dent", "contexte1", "contexte2" };
        for (int i = 0; i < bytes.size(); ++i)
            QVERIFY2(
                value(QStringLiteral("SELECT %1 FROM fiche WHERE idCloudFiche = %2").arg(columns.at(i)).arg(idCloud))
                        .toByteArray()
                    == bytes.at(i),
                qPrintable(columns.at(i)));
        QCOMPARE(cloudValue(QStringLiteral("send"), idCloud).toInt(), 1);
    }
    // The case left as it was: no local copy, the cloud row not fetched.
    void verifyNotFetched(uint idCloud)
    {
        QCOMPARE(localCopies(idCloud), 0);
        QCOMPARE(cloudValue(QStringLiteral("send"), idCloud).toInt(), 0);
    }
    // The automatic acceptance took the case: accepted by the user, zipped,
    // shipped, its local copy gone.
    void verifyExported(uint idCloud)
    {
        QCOMPARE(cloudValue(QStringLiteral("avancement"), idCloud).toInt(), 2);
        QCOMPARE(cloudValue(QStringLiteral("idCloudUser2"), idCloud).toUInt(), UserCloud);
        QCOMPARE(cloudValue(QStringLiteral("etat"), idCloud, QStringLiteral("commandes")).toInt(), 2);
        QCOMPARE(localCopies(idCloud), 0);
        const QString zip
            = QDir(folder()).filePath(QStringLiteral("%1 - Léa Patient%2 - BC-%2.zip").arg(CompanyName).arg(idCloud));
        QCOMPARE(JlCompress::getFileList(zip), (QStringList { AutoExport::OrderEntry, AutoExport::CaseFileEntry }));
    }
    // The window with the relays in front of the cloud, passing at full speed.
    void logInBehindRelays()
    {
        KvConfig::set(KvConfig::Key::CloudStorageBaseUrl, QStringLiteral("http://127.0.0.1:%1").arg(store->port()));
        KvConfig::set(KvConfig::Key::CloudPort, database->port());
        window = logIn();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(usable(), 30000);
    }
    // Bytes passed to the cloud so far, over both links.
    qint64 bytesToCloud() const { return store->bytesSent() + database->bytesSent(); }
    // Waits for done(), for as long as the links to the cloud keep carrying
    // bytes: false once they carried nothing for StandstillMs and done() is
    // still false.
    bool waitWhileMoving(const std::function<bool()>& done) const
    {
        QElapsedTimer quiet;
        quiet.start();
        qint64 moved = bytesToCloud();
        while (!done()) {
            QTest::qWait(50);
            const qint64 now = bytesToCloud();
            if (now != moved) {
                moved = now;
                quiet.restart();
            } else if (quiet.elapsed() > StandstillMs) {
                return done();
            }
        }
        return true;
    }
    // A window's close ended the application's event loops and leaves new
    // ones ending at once: a loop run to its end clears that.
    static void clearClosedLoops()
    {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

private slots:
    void initTestCase() { QVERIFY(servers.start()); }
    void init()
    {
        QVERIFY(servers.reset(&lab));
        exports = std::make_unique<QTemporaryDir>();
        store = std::make_unique<SlowRelay>(servers.rig.store().port(), SlowRelay::Shape {});
        database = std::make_unique<SlowRelay>(quint16(TestDbServer::port()), SlowRelay::Shape {});
    }
    void cleanup()
    {
        const bool closed = window && window->isStopped();
        // The relays pass at full speed again, so that the work left ends.
        store->setShape({});
        database->setShape({});
        QTRY_VERIFY_WITH_TIMEOUT(kvPoolsIdle(), 30000);
        closeWindow(window);
        if (closed)
            clearClosedLoops();
        CloudRefresh::setStepSilenceMs(CloudRoad::DefaultDeadlineMs);
        store.reset();
        database.reset();
    }

    void slowRefreshCompletes_data()
    {
        QTest::addColumn<int>("cases");
        QTest::addColumn<bool>("slowPictures");
        QTest::addColumn<bool>("lateAnswers");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("pictures over a slow link") << 2 << true << false << false;
        QTest::newRow("pictures over a slow link, automatic acceptance") << 1 << true << false << true;
        QTest::newRow("each answer 1 to 2 s late, automatic acceptance") << 1 << false << true << true;
    }

    // A refresh whose pictures come slowly, or whose every answer is late,
    // completes: told done, the cases here with their pictures (or taken by
    // the automatic acceptance), the bar showing the cases and the bytes,
    // the window answering all along.
    void slowRefreshCompletes()
    {
        QFETCH(int, cases);
        QFETCH(bool, slowPictures);
        QFETCH(bool, lateAnswers);
        QFETCH(bool, automatic);
        logInBehindRelays();
        qint64 perCase = 0;
        for (int i = 0; i < cases; ++i)
            perCase = seedSentCase(FirstCase + uint(i));
        QVERIFY(perCase > 0);
        QVERIFY(setPreferences(lab,
            (automatic ? AutoOn : QStringLiteral("prefFicheAuto:useless")) + QStringLiteral(";prefAutoAcceptFolder:")
                + folder()));
        if (slowPictures) {
            // Each case's pictures take PictureMs to come: three times the
            // step's silence, which the blocks moving keep restarting.
            CloudRefresh::setStepSilenceMs(SilenceMs);
            store->setShape(SlowRelay::Shape::downstream(perCase * 1000 / PictureMs));
        }
        if (lateAnswers)
            database->setShape(SlowRelay::Shape::late(LateMinMs, LateMaxMs));

        DialogAnswers answers;
        GuiStallWatch stalls;
        BarTexts texts(bar(), &stalls);
        QElapsedTimer clock;
        clock.start();
        clickRefresh();
        for (int i = 0; i < cases; ++i) {
            const uint id = FirstCase + uint(i);
            QVERIFY2(waitWhileMoving([&] {
                return automatic ? cloudValue(QStringLiteral("avancement"), id).toInt() == 2
                                 : cloudValue(QStringLiteral("send"), id).toInt() == 1;
            }),
                qPrintable(QStringLiteral("case %1 not %2 after %3 ms")
                               .arg(id)
                               .arg(automatic ? QStringLiteral("accepted") : QStringLiteral("fetched"))
                               .arg(clock.elapsed())));
        }
        QVERIFY(waitWhileMoving([this] { return usable(); }));
        const qint64 took = clock.elapsed();
        // The refresh's longest stall: up to the automatic export, which
        // renders its documents on the window's thread.
        const qint64 stall = automatic ? texts.refreshStall : stalls.longest();
        QVERIFY(stall >= 0);
        QVERIFY2(stall < GuiStallWatch::BoundMs, qPrintable(QString::number(stall)));
        QVERIFY2(!banner().contains(HeldNotice), qPrintable(banner().join(QLatin1Char('\n'))));
        // The refresh outlasted its step's silence many times over.
        if (slowPictures)
            QVERIFY2(took > 2 * SilenceMs * cases, qPrintable(QString::number(took)));
        if (lateAnswers)
            QVERIFY2(took > 2 * CloudRoad::DefaultDeadlineMs, qPrintable(QString::number(took)));
        for (int i = 0; i < cases; ++i) {
            if (automatic)
                verifyExported(FirstCase + uint(i));
            else
                verifyFetched(FirstCase + uint(i));
        }
        // The bar told the cases done of all, and the bytes as they came.
        QVERIFY2(texts.any(QStringLiteral(" sur %1").arg(cases)), qPrintable(texts.seen.join(QLatin1Char('\n'))));
        if (slowPictures)
            QVERIFY2(texts.any(QStringLiteral(" Mo")), qPrintable(texts.seen.join(QLatin1Char('\n'))));
    }

    void caseStepGivenUp_data()
    {
        QTest::addColumn<bool>("shipped");
        QTest::newRow("received case") << false;
        QTest::newRow("own case shipped by the practice") << true;
    }

    // The cloud's case table held once the refresh has reached a case's
    // step: the step is given up at its silence and told on the banner; the
    // table free again right after, the step's work applies nothing more
    // (a received case is not fetched, a shipped one stays as it was here).
    // The next refresh applies the case, once.
    void caseStepGivenUp()
    {
        QFETCH(bool, shipped);
        logInBehindRelays();
        uint own = 0;
        if (shipped) {
            // A case the laboratory sent, which its receiver has shipped.
            Exchanged sent;
            sent.idCloud = FirstCase;
            sent.ownSent = true;
            own = addExchanged(lab, sent);
            QVERIFY(own != 0);
            QVERIFY(TestDbServer::execCloud(
                QStringLiteral("UPDATE fiche SET avancement = 2, idCloudUser2 = %1, dateDeliver = UTC_TIMESTAMP() "
                               "WHERE idFicheCloud = %2")
                    .arg(SenderUser)
                    .arg(FirstCase)));
        } else {
            QVERIFY(seedSentCase(FirstCase, 0) > 0);
        }
        // A silence that the opening of a connection, whose answers are no
        // beat, stays under; answers late enough that the lock is taken
        // before the case's read.
        CloudRefresh::setStepSilenceMs(HeldSilenceMs);
        database->setShape(SlowRelay::Shape::late(250, 350));
        std::unique_ptr<CloudTableLock> lock;
        bool locked = false;
        bool told = false;
        GuiStallWatch stalls;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!locked && bar()->isVisible() && bar()->format().startsWith(QStringLiteral("Téléchargement fiche"))) {
                lock = std::make_unique<CloudTableLock>(QStringLiteral("fiche"));
                locked = lock->isLocked();
            }
            if (locked && !told && banner().contains(HeldNotice)) {
                told = true;
                lock.reset();
            }
        });
        watch.start(10);
        clickRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(told, 60000);
        watch.stop();
        QTRY_VERIFY_WITH_TIMEOUT(usable(), 20000);
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        // The step's work ends on its own: it applied nothing after the
        // window told the refresh as cut.
        database->setShape({});
        QTRY_VERIFY_WITH_TIMEOUT(kvPoolsIdle(), 30000);
        if (shipped)
            QCOMPARE(localValue(QStringLiteral("avancement"), own).toInt(), 1);
        else
            verifyNotFetched(FirstCase);

        CloudRefresh::setStepSilenceMs(CloudRoad::DefaultDeadlineMs);
        clickRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(!banner().contains(HeldNotice), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(usable(), 30000);
        if (shipped) {
            QCOMPARE(localValue(QStringLiteral("avancement"), own).toInt(), 2);
            QCOMPARE(localValue(QStringLiteral("idCloudUser2"), own).toUInt(), SenderUser);
        } else {
            verifyFetched(FirstCase, 0);
        }
    }

    // A close while a case's pictures come over a slow link: the program
    // ends at once, the case is not applied; the next session's refresh
    // fetches it whole.
    void closeDuringSlowPictures()
    {
        logInBehindRelays();
        const qint64 bytes = seedSentCase(FirstCase);
        QVERIFY(bytes > 0);
        store->setShape(SlowRelay::Shape::downstream(bytes / 10));
        bool closing = false;
        QElapsedTimer clock;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!closing && bar()->isVisible() && bar()->format().contains(QStringLiteral(" Mo"))) {
                closing = true;
                clock.start();
                window->close();
            }
        });
        watch.start(10);
        clickRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), 60000);
        QVERIFY(closing);
        QVERIFY2(clock.elapsed() < TimeBounds::CloseMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(window->exitCode(), 0);
        store->setShape({});
        QTRY_VERIFY_WITH_TIMEOUT(kvPoolsIdle(), 30000);
        verifyNotFetched(FirstCase);

        closeWindow(window);
        clearClosedLoops();
        window = logIn();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(localCopies(FirstCase) == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(usable(), 30000);
        verifyFetched(FirstCase);
    }
};

QTEST_MAIN(tst_SlowRefresh)
#include "tst_slowrefresh.moc"
