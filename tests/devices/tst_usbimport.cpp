/*
 * Runs usb_device::importFiche against a simulated camera and a test database server, and checks
 * what ends up in the fiche table, on the camera and on screen. Each test puts a capture in a
 * camera slot, sets a fault or queues a box answer if it needs one, then calls import() and
 * compares the result code, the rows and the writes the camera saw. init() starts the rig before
 * each test and cleanup() stops it after. The time zone is set once, before the server starts.
 */
#include "devices/simcamera.h"
#include "devices/ui/usb_prompts.h"
#include "devices/usb_clock.h"
#include "devices/usb_device.h"
#include "store/sql_tools.h"
#include "tests/devices/usbfixture.h"
#include "tests/support/testdbserver.h"
#include "widgets/dialogseams.h"

#include <QScopedPointer>
#include <QSignalSpy>
#include <QtTest>

#include <ctime>

using namespace usbfix;

namespace
{

const QString Login = QStringLiteral("0cabinet-usb");
const QString Credential = QStringLiteral("usb-secret");
const QString CorruptText = QStringLiteral(
    "Les données de teintes de la fiche sont erronées. Souhaitez-vous la supprimer ? (Si après deux tentatives "
    "d'importations ce message  s'affiche, veuillez accepter la suppression)");
// The message ends in 16 spaces, and the box text is compared whole, so they have to stay.
const QString CommText = QStringLiteral("Problème de communication USB.") + QString(16, QLatin1Char(' '));

} // namespace

class tst_UsbImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void importEndToEnd_data();
    void importEndToEnd();
    void failedStoreKeepsSlot();
    void corruptCapture_data();
    void corruptCapture();
    void communicationFailure_data();
    void communicationFailure();
    void eraseNotConfirmed();

private:
    uchar import(int slot);

    // Declared before the rig, which is given a pointer to it: members are destroyed in reverse
    // order, so the prompts outlive the rig.
    DevicePromptsUi prompts;
    UsbRig rig;
};

void tst_UsbImport::initTestCase()
{
    // Far from UTC, so that local and UTC times cannot be mistaken.
    qputenv("TZ", "UTC-14");
    // The C library reads TZ again only on this call. The sign in a POSIX zone is reversed: UTC-14
    // is 14 hours ahead of UTC.
    tzset();
    QVERIFY(TestDbServer::start());
    source();
}

void tst_UsbImport::init()
{
    QVERIFY(rig.start(Login, Credential, &prompts));
}

void tst_UsbImport::cleanup()
{
    rig.stop();
}

// Imports one slot with fixed ids that importEndToEnd() finds again in the row: 7 as idUser, 42 as
// idCloudUser1. A box answer must be queued before the call, because the box is asked during it.
uchar tst_UsbImport::import(int slot)
{
    return rig.usb->importFiche(0, 7, rig.idCloudSociete, QStringLiteral("Cabinet Dupont"), 42, uchar(slot));
}

// The older format takes a tooth text that is not a plain number: "2a" must be stored as id_dent
// 0, while "21" in the newer format gives 21.
void tst_UsbImport::importEndToEnd_data()
{
    QTest::addColumn<bool>("newer");
    QTest::addColumn<QString>("tooth");
    QTest::addColumn<uint>("idDent");
    QTest::newRow("newer format") << true << "21" << 21u;
    QTest::newRow("older format") << false << "2a" << 0u;
}

// A capture goes from the camera's slot into a case row, and leaves the camera after it.
void tst_UsbImport::importEndToEnd()
{
    QFETCH(bool, newer);
    QFETCH(QString, tooth);
    QFETCH(uint, idDent);
    const QString patient = QStringLiteral("Dupont-Lefebvre Marie-Ann"); // 25 bytes, no zero
    rig.camera->setSlot(4, shadeSlot(patient, QStringLiteral("2Bob"), utc(2021, 5, 2, 23, 30), newer, tooth));
    // Stays at -1 if no erase is ever written, so the later comparison with 1 proves both that the
    // erase came and that the row was already stored by then.
    int casesAtErase = -1;
    rig.camera->onWrite = [&](const QByteArray& w) {
        if (uchar(w[0]) == EraseFiche)
            casesAtErase = caseCount();
    };
    QSignalSpy inc(rig.usb.data(), &usb_device::loadingInc);
    DialogAnswers answers;

    QCOMPARE(int(import(4)), int(usb_device::ImportDone));
    QVERIFY(answers.boxes.isEmpty());
    QCOMPARE(casesAtErase, 1);
    QCOMPARE(rig.camera->erasedSlots(), QList<int> { 4 });
    // An erased slot reads as kind 255, while a shade capture has kind 0.
    QCOMPARE(int(rig.camera->slotAt(4).kind), 255);
    QCOMPARE(inc.size(), 9);
    QCOMPARE(inc.first().first().toInt(), 15);
    QCOMPARE(inc.last().first().toInt(), 86);

    const auto rows = localRows(QStringLiteral(
        "SELECT nom, nom_societe1, nom_societe2, idUser, idCloudUser1, idCloudSociete, idCloudSociete2, id_dent, "
        "avancement, exigence, exigenceTrans, isIntensityLambdas, photo_dent, carte_dent, matrice_calibration, "
        "DATE_FORMAT(date_creation, '%Y-%m-%d %H:%i:%s') AS created FROM fiche"));
    QCOMPARE(rows.size(), 1);
    const QSqlRecord& r = rows.first();
    QCOMPARE(r.value("nom").toString(), patient);
    QCOMPARE(r.value("nom_societe1").toString(), QStringLiteral("Cabinet Dupont"));
    QCOMPARE(r.value("nom_societe2").toString(), QString());
    QCOMPARE(r.value("idUser").toUInt(), 7u);
    QCOMPARE(r.value("idCloudUser1").toUInt(), 42u);
    QCOMPARE(r.value("idCloudSociete").toUInt(), rig.idCloudSociete);
    QCOMPARE(r.value("idCloudSociete2").toUInt(), 0u);
    QCOMPARE(r.value("id_dent").toUInt(), idDent);
    QCOMPARE(r.value("avancement").toUInt(), 0u);
    QCOMPARE(r.value("isIntensityLambdas").toInt(), newer ? 1 : 0);
    // The date is stored in UTC. A local time would show here as 2021-05-03 13:30:00, 14 hours
    // later.
    QCOMPARE(r.value("created").toString(), QStringLiteral("2021-05-02 23:30:00"));
    // The pictures are stored in qCompress form, so they are unpacked before they are compared
    // with the source.
    QCOMPARE(qUncompress(r.value("photo_dent").toByteArray()), source().capture.photo_dent);
    QCOMPARE(qUncompress(r.value("carte_dent").toByteArray()), source().capture.carte_dent);
    const QByteArray calibration = r.value("matrice_calibration").toByteArray();
    QCOMPARE(calibration.size(), 220);
    QCOMPARE(calibration.left(168), source().capture.matrice_calibration.left(168));
    // The matrix takes 220 bytes in either format, 168 + 52. The older format does not bring the
    // last 52, which must then be zeros.
    QCOMPARE(calibration.mid(168), newer ? source().capture.matrice_calibration.mid(168) : QByteArray(52, '\0'));
    // Every field was read under a bounded time-out.
    QVERIFY(rig.camera->timeoutsSetSinceOpen);
}

// The trigger makes the server refuse every insert into fiche. The import still returns ImportDone
// and shows no box, but it must not send the erase, since the camera then holds the only copy of
// the capture.
void tst_UsbImport::failedStoreKeepsSlot()
{
    QVERIFY(TestDbServer::execLocal(
        QStringLiteral("CREATE TRIGGER refuse_fiche BEFORE INSERT ON fiche FOR EACH ROW SIGNAL SQLSTATE '45000'")));
    rig.camera->setSlot(2, shadeSlot(QStringLiteral("Martin"), QStringLiteral("1Alice"), utc(2021, 4, 30, 8, 0)));
    DialogAnswers answers;
    QCOMPARE(int(import(2)), int(usb_device::ImportDone));
    QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TRIGGER refuse_fiche")));
    QCOMPARE(caseCount(), 0);
    QVERIFY(!rig.camera->wrote(EraseFiche));
    QCOMPARE(int(rig.camera->slotAt(2).kind), 0);
    QVERIFY(answers.boxes.isEmpty());
}

void tst_UsbImport::corruptCapture_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("knownCompany");
    QTest::newRow("Oui: erased") << true << true;
    QTest::newRow("Non: kept") << false << true;
    QTest::newRow("company without cloud row") << false << false;
}

void tst_UsbImport::corruptCapture()
{
    QFETCH(bool, yes);
    QFETCH(bool, knownCompany);
    // Moves the company id to one without a cloud row, so the report has no login to give.
    if (!knownCompany)
        rig.idCloudSociete += 100;
    rig.camera->setSlot(9, corruptSlot(QStringLiteral("Durand"), utc(2021, 4, 30, 8, 0)));
    DialogAnswers answers;
    answers.queueBox(yes ? QMessageBox::Yes : QMessageBox::No);
    QCOMPARE(int(import(9)), int(usb_device::ImportCorrupt));
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].text, CorruptText);
    QCOMPARE(answers.boxes[0].icon, QMessageBox::Question);
    QCOMPARE(answers.boxes[0].buttons, (QStringList { QStringLiteral("Oui"), QStringLiteral("Non") }));
    QCOMPARE(caseCount(), 0);
    // The erase depends on the answer alone: Oui sends it for slot 9, Non leaves the capture there
    // with kind 0.
    QCOMPARE(rig.camera->wrote(EraseFiche, 9), yes);
    QCOMPARE(int(rig.camera->slotAt(9).kind), yes ? 255 : 0);
    // Reported from the network pool.
    QTRY_COMPARE_WITH_TIMEOUT(cloudRows(QStringLiteral("SELECT errorNumber, type, description, data FROM log")).size(), 1, 10000);
    // Queried again because the waiting macro only compares and keeps no rows. Its check for
    // exactly one row also makes logs[0] valid.
    const auto logs = cloudRows(QStringLiteral("SELECT errorNumber, type, description, data FROM log"));
    QCOMPARE(logs[0].value("errorNumber").toInt(), 0);
    QCOMPARE(logs[0].value("type").toString(), QStringLiteral("dataCorruption"));
    QCOMPARE(logs[0].value("description").toString(), QStringLiteral("Lambda data truncated on USB import."));
    // With Oui and a known company the data is "loginSociete:0cabinet-usb", a line feed and
    // "deleted:1". Without a cloud row the login part is empty.
    QCOMPARE(logs[0].value("data").toByteArray(),
        QStringLiteral("loginSociete:%1\ndeleted:%2").arg(knownCompany ? Login : QString()).arg(yes ? 1 : 0).toUtf8());
}

void tst_UsbImport::communicationFailure_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("short replies") << "short";
    QTest::newRow("no reply") << "silent";
    QTest::newRow("unplugged mid-picture") << "unplug";
    QTest::newRow("unplugged before") << "gone";
}

// A reply that does not come whole is a communication failure: the box, result
// 3, nothing stored or erased, within the read deadlines.
void tst_UsbImport::communicationFailure()
{
    QFETCH(QString, fault);
    rig.camera->setSlot(3, shadeSlot(QStringLiteral("Petit"), QStringLiteral("1Alice"), utc(2021, 4, 30, 8, 0)));
    // Each fault is set on the camera before the import starts. For "unplug" the sum is 221302
    // bytes, so the link breaks after many fields have come whole; "gone" fails from the first
    // exchange.
    if (fault == "short")
        rig.camera->shortReplies = true;
    else if (fault == "silent")
        rig.camera->silent = true;
    else if (fault == "unplug")
        rig.camera->unplugAfterBytesRead = 5 + 25 + 25 + 1 + 25 + 1 + 168 + 52 + 220000 + 1000;
    else
        rig.camera->unplugged = true;
    DialogAnswers answers;
    QCOMPARE(int(import(3)), int(usb_device::ImportCommFailure));
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes[0].title, QStringLiteral("Attention"));
    QCOMPARE(answers.boxes[0].text, CommText);
    QCOMPARE(caseCount(), 0);
    QVERIFY(!rig.camera->wrote(EraseFiche));
    // The import stops at the first field that fails: at most one read time-out.
    QVERIFY2(
        rig.clock->elapsedMs() <= usb_device::PictureTimeoutMs, qPrintable(QString::number(rig.clock->elapsedMs())));
}

// A missing acknowledgement does not undo the import: the row stays and the result is ImportDone.
// The wait must last the full erase deadline, yet end less than a second after it.
void tst_UsbImport::eraseNotConfirmed()
{
    rig.camera->setSlot(6, shadeSlot(QStringLiteral("Roux"), QStringLiteral("1Alice"), utc(2021, 4, 30, 8, 0)));
    rig.camera->eraseAck = SimCamera::EraseAck::Never;
    DialogAnswers answers;
    QCOMPARE(int(import(6)), int(usb_device::ImportDone));
    QCOMPARE(caseCount(), 1);
    QVERIFY(rig.clock->elapsedMs() >= usb_device::EraseDeadlineMs);
    QVERIFY(rig.clock->elapsedMs() < usb_device::EraseDeadlineMs + 1000);
}

QTEST_MAIN(tst_UsbImport)
#include "tst_usbimport.moc"
