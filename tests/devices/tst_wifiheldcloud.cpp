// The Wi-Fi camera's import while the cloud answers its connections and then
// holds the company table under a write lock: the laboratory of the user's
// last case is read off the window's thread, the window answers, every
// capture is imported, and the person is told when that laboratory could
// not be read.

#include "core/threadpool.h"
#include "devices/usb_prompter.h"
#include "devices/wifi_device.h"
#include "store/sql_tools.h"
#include "tests/store/peoplefixture.h"
#include "tests/store/storefixture.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/fakewificamera.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace
{

// Ticks the chosen slots and records the boxes.
class TickingPrompter : public DevicePrompter
{
public:
    // Kept in the order asked, so the test can count the boxes and read their text afterwards.
    QList<Box> boxes;
    // Slot numbers counted from 1: ticking 1 and 2 chooses the camera's slot indexes 0 and 1.
    QVector<int> tick;

    // Answers at once, so the import never waits for a person and the stall measurement holds no
    // time spent in a dialog.
    Answer ask(const Box& box) override
    {
        boxes << box;
        return Answer::Ok;
    }
    CameraMemory::ChooserAnswer chooseMemory(const CameraMemory::ChooserRequest&) override { return { 1, tick }; }
    void progressOpen(const QString&) override { }
    void progressSet(const QString&, int) override { }
    void progressClose() override { }
};

using namespace PeopleFixture;

constexpr uint Anne = 1;
// The address comes before the first semicolon, and loopback is where the fake camera runs.
const QString Device = QStringLiteral("127.0.0.1;Cam1$SN;x");

} // namespace

// The server and the two capture blocks are made once; the database, device and camera are made
// anew for each row, so a lock or an erased slot in one row cannot affect the next.
class tst_WifiHeldCloud : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestDbServer::start());
        // Both blocks share one synthetic capture and differ in patient, tooth and time, which is
        // enough to tell the two imported cases apart.
        const synth::Capture capture = synth::makeToothCapture();
        m_first = FakeWifiCamera::caseBlock(capture.photo_dent, capture.carte_dent, capture.matrice_calibration, true,
            QStringLiteral("Dupont"), QStringLiteral("21"), QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC));
        m_second = FakeWifiCamera::caseBlock(capture.photo_dent, capture.carte_dent, capture.matrice_calibration,
            true, QStringLiteral("Durand"), QStringLiteral("11"), QDateTime(QDate(2024, 3, 1), QTime(9, 20), Qt::UTC));
    }
    void init()
    {
        QVERIFY(freshLocal(m_sql));
        QVERIFY(setUpCloud(*m_sql));
        // The settings come before the device, whose constructor is given no ports; the camera
        // then gets the same three, so both ends meet. A port of 0 stops the test here.
        const FakeWifiCamera::Ports ports = FakeWifiCamera::useLoopbackSettings();
        QVERIFY(ports.command && ports.reply && ports.data);
        m_device = std::make_unique<wifi_device>(m_sql.data());
        QVERIFY(m_device->isServerListening());
        m_device->setWaitLimits(3000, 3000);
        m_camera = std::make_unique<FakeWifiCamera>(ports.command, ports.reply, ports.data);
        QVERIFY(m_camera->isListening());
    }
    void cleanup()
    {
        // QtTest runs this even after a failed check. The lock goes first, since a read blocked on
        // the company table could not end while it is held and the wait below would run to its
        // limit. The database object goes last because the device was given a bare pointer to it.
        m_lock.reset();
        m_camera.reset();
        m_device.reset();
        // A read left running still uses the database object.
        kvNetworkPool()->waitForDone(20000);
        m_sql.reset();
    }

    void importWhileTheCloudHolds_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("laboratory");
        QTest::newRow("cloud answering: the last laboratory") << false << QStringLiteral("Labo Beta");
        // The empty laboratory is the expected outcome here: the case is stored without one and
        // not dropped.
        QTest::newRow("company table held: imported without it, told") << true << QString();
    }
    void importWhileTheCloudHolds()
    {
        QFETCH(bool, held);
        QFETCH(QString, laboratory);
        // Anne's last case went to Labo Beta, a laboratory on the cloud.
        QVERIFY(TestDbServer::execLocal(QStringLiteral(
            "INSERT INTO fiche (nom, idUser, idCloudUser1, idCloudSociete, idCloudSociete2, nom_societe2, avancement, "
            "date_modif) VALUES ('old', 1, 11, 1, 3, 'Labo Beta', 1, '2024-01-01 00:00:00')")));
        m_camera->setSlot(0,
            FakeWifiCamera::Slot::shade("Dupont", "1Marie", QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC), m_first));
        m_camera->setSlot(1,
            FakeWifiCamera::Slot::shade("Durand", "1Marie", QDateTime(QDate(2024, 3, 1), QTime(9, 20), Qt::UTC), m_second));
        TickingPrompter prompter;
        prompter.tick = { 1, 2 };
        m_device->setPrompter(&prompter);
        // The spy has to exist before the import starts, as it records only signals emitted after
        // its creation.
        QSignalSpy errors(m_device.get(), &wifi_device::MessTransferError);
        if (held) {
            m_lock = std::make_unique<CloudTableLock>(QStringLiteral("societe"));
            // Without the lock in place this row would go through like the first one and prove
            // nothing about a held table.
            QVERIFY(m_lock->isLocked());
        }
        // The counter is compared before and after the import, so openings made during the set-up
        // do not count against it.
        const quint64 windowOpens = SQL_tools::windowThreadCloudOpens();

        // Started right before the import so that the longest stall belongs to that call and not
        // to the fixture.
        GuiStallWatch stalls;
        m_device->getListFiche(Device, 0, Anne, OwnSociete, QStringLiteral("Cabinet Martin"), CloudAnne, false);
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), windowOpens);

        // Both captures are cases here and left the camera.
        QCOMPARE(errors.size(), 0);
        // Kind 255 marks an empty slot, so both captures were erased after being imported.
        QCOMPARE(m_camera->slot(0).kind, uchar(255));
        QCOMPARE(m_camera->slot(1).kind, uchar(255));
        QSqlQuery q(TestDbServer::adminDatabase());
        // The 'old' case was inserted by the test itself and is left out; sorting by name gives a
        // fixed order to compare.
        QVERIFY(q.exec(QStringLiteral("SELECT nom, nom_societe2 FROM %1.fiche WHERE nom <> 'old' ORDER BY nom")
                           .arg(TestDbServer::localDatabaseName())));
        QStringList names;
        while (q.next()) {
            names << q.value(0).toString();
            QCOMPARE(q.value(1).toString(), laboratory);
        }
        // This also proves that the loop ran: with no rows, the laboratory check inside it would
        // never have been reached.
        QCOMPARE(names, QStringList({ QStringLiteral("Dupont"), QStringLiteral("Durand") }));
        // Told once when the laboratory could not be read.
        QCOMPARE(prompter.boxes.size(), held ? 1 : 0);
        if (held)
            QVERIFY2(prompter.boxes.first().text.contains(QStringLiteral("laboratoire")),
                qPrintable(prompter.boxes.first().text));
    }

private:
    // Declared first and so destroyed last, after the device that points to it.
    QScopedPointer<SQL_tools> m_sql;
    std::unique_ptr<wifi_device> m_device;
    std::unique_ptr<FakeWifiCamera> m_camera;
    std::unique_ptr<CloudTableLock> m_lock;
    // Filled once in initTestCase and handed to the camera's slots again for each row.
    QByteArray m_first;
    QByteArray m_second;
};

QTEST_MAIN(tst_WifiHeldCloud)
#include "tst_wifiheldcloud.moc"
