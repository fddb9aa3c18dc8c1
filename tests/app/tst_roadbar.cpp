// The loading bar over a window while a cloud road waits: its fill follows
// the progress that its text states (the steps done of all, the bytes moved
// of those expected), and a road that states none keeps the bar moving as an
// activity sign. KvRoadPulse's share without a window first.

#include "core/progress.h"
#include "core/roadpulse.h"
#include "core/threadpool.h"
#include "store/cloudroad.h"
#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"
#include "widgets/loadingbar.h"

#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace
{
const QString Login = QStringLiteral("0cabinet-bar");
const QString Credential = QStringLiteral("bar-pass");
constexpr qint64 MB = 1024 * 1024;
} // namespace

class tst_RoadBar : public QObject
{
    Q_OBJECT
    std::unique_ptr<SQL_tools> m_sql;

private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    void init()
    {
        TestDbServer::applySettings();
        QVERIFY(TestDbServer::resetLocal());
        QVERIFY(TestDbServer::resetCloud());
        QVERIFY(TestDbServer::addCloudAccount(Login, Credential));
        m_sql = std::make_unique<SQL_tools>();
        m_sql->setLogin(Login);
        m_sql->setCredential(Credential);
    }
    void cleanup()
    {
        kvNetworkPool()->waitForDone(20000);
        m_sql.reset();
    }

    // Rows: steps done and in all, bytes moved and expected; the share in
    // percent (-1: none stated).
    void shareOfThePulse_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<qint64>("moved");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("percent");
        QTest::newRow("nothing stated") << 0 << 0 << qint64(0) << qint64(0) << -1;
        QTest::newRow("bytes moved, none expected") << 0 << 0 << qint64(3 * MB / 10) << qint64(0) << -1;
        QTest::newRow("3 of 6") << 3 << 6 << qint64(0) << qint64(0) << 50;
        QTest::newRow("5 of 6") << 5 << 6 << qint64(0) << qint64(0) << 83;
        QTest::newRow("0 of 6") << 0 << 6 << qint64(0) << qint64(0) << 0;
        QTest::newRow("6 of 6") << 6 << 6 << qint64(0) << qint64(0) << 100;
        QTest::newRow("2 of 6, 0.3 of 1.2 MB") << 2 << 6 << qint64(3 * MB / 10) << qint64(12 * MB / 10) << 25;
        QTest::newRow("more moved than expected") << 0 << 0 << qint64(2 * MB) << qint64(MB) << 100;
    }
    void shareOfThePulse()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(qint64, moved);
        QFETCH(qint64, expected);
        QFETCH(int, percent);
        KvRoadPulse pulse;
        pulse.expectBytes(expected);
        pulse.moved(moved);
        pulse.stepsDone(done, total);
        QCOMPARE(pulse.percentDone(), percent);
    }

    // Rows: steps done and in all, bytes moved and expected; the bar's text
    // for the road "Envoi". Sizes below a tenth of a megabyte read in
    // kilobytes.
    void sizesOnTheBar_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<qint64>("moved");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QString>("text");
        QTest::newRow("small case, first picture") << 1 << 6 << qint64(0) << qint64(48 * 1024) << "Envoi (1 sur 6, 0 ko sur 48 ko)";
        QTest::newRow("small case, part way") << 3 << 6 << qint64(20 * 1024) << qint64(48 * 1024) << "Envoi (3 sur 6, 20 ko sur 48 ko)";
        QTest::newRow("a few bytes") << 0 << 0 << qint64(300) << qint64(1536) << "Envoi (0.3 ko sur 1.5 ko)";
        QTest::newRow("just under a tenth of a megabyte") << 0 << 0 << qint64(MB / 10 - 1) << qint64(MB / 10 - 1) << "Envoi (102 ko sur 102 ko)";
        QTest::newRow("a tenth of a megabyte") << 0 << 0 << qint64(MB / 10 + 1) << qint64(MB / 10 + 1) << "Envoi (0.1 Mo sur 0.1 Mo)";
        QTest::newRow("kilobytes of megabytes") << 2 << 6 << qint64(50 * 1024) << qint64(12 * MB / 10) << "Envoi (2 sur 6, 50 ko sur 1.2 Mo)";
        QTest::newRow("megabytes") << 2 << 6 << qint64(3 * MB / 10) << qint64(12 * MB / 10) << "Envoi (2 sur 6, 0.3 Mo sur 1.2 Mo)";
        QTest::newRow("moved, none expected") << 0 << 0 << qint64(3000) << qint64(0) << "Envoi (2.9 ko)";
        QTest::newRow("nothing stated") << 0 << 0 << qint64(0) << qint64(0) << "Envoi";
    }
    void sizesOnTheBar()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(qint64, moved);
        QFETCH(qint64, expected);
        QFETCH(QString, text);
        KvRoadPulse pulse;
        pulse.expectBytes(expected);
        pulse.moved(moved);
        pulse.stepsDone(done, total);
        QCOMPARE(CloudRoad::progressText(QStringLiteral("Envoi"), pulse), text);
    }

    // A road's work states its progress in turn; what the bar shows is read
    // every few milliseconds while the road waits: once a text stating a
    // progress is shown, the fill is that progress (the text and the fill
    // change on the same tick, each letting events run).
    void fillFollowsTheText()
    {
        QWidget host;
        host.resize(900, 600);
        host.show();
        LoadingBar loading(&host);
        loading.listenTo(m_sql->progress());
        QProgressBar* bar = loading.bar();
        QMap<QString, int> seen; // the last fill seen with each text
        QTimer sample;
        connect(&sample, &QTimer::timeout, [&] {
            if (bar->isVisible())
                seen[bar->format()] = bar->value();
        });
        sample.start(5);
        CloudRoad::Options options;
        options.barText = QStringLiteral("Envoi");
        const auto result = CloudRoad::run(
            m_sql.get(), QStringLiteral("bar"),
            [] {
                const auto hold = [] { QThread::msleep(600); };
                KvRoad::stepsDone(3, 6);
                hold();
                KvRoad::stepsDone(5, 6);
                hold();
                KvRoad::expectBytes(12 * MB / 10);
                KvRoad::moved(3 * MB / 10);
                KvRoad::stepsDone(2, 6);
                hold();
                return 1;
            },
            options);
        sample.stop();
        QCOMPARE(result.outcome, CloudRoad::Outcome::Done);
        const QMap<QString, int> expected { { QStringLiteral("Envoi (3 sur 6)"), 50 },
            { QStringLiteral("Envoi (5 sur 6)"), 83 }, { QStringLiteral("Envoi (2 sur 6, 0.3 Mo sur 1.2 Mo)"), 25 } };
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QVERIFY2(seen.contains(it.key()), qPrintable(QStringList(seen.keys()).join(QLatin1Char('|'))));
            QCOMPARE(seen.value(it.key()), it.value());
        }
    }

    // A road that states no progress: the bar still moves.
    void activityWithoutProgress()
    {
        QWidget host;
        host.resize(900, 600);
        host.show();
        LoadingBar loading(&host);
        loading.listenTo(m_sql->progress());
        QProgressBar* bar = loading.bar();
        QSet<int> values;
        QTimer sample;
        connect(&sample, &QTimer::timeout, [&] {
            if (bar->isVisible())
                values.insert(bar->value());
        });
        sample.start(5);
        const auto result = CloudRoad::run(m_sql.get(), QStringLiteral("quiet"), [] {
            QThread::msleep(800);
            return 1;
        });
        sample.stop();
        QCOMPARE(result.outcome, CloudRoad::Outcome::Done);
        QVERIFY2(values.size() >= 3, qPrintable(QString::number(values.size())));
    }
};

QTEST_MAIN(tst_RoadBar)
#include "tst_roadbar.moc"
