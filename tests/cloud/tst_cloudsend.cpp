/*
 * Sends a case through CloudExchange against a test database server, object store and mail server,
 * then compares what each of them holds with what was sent. The tests share one rig and one mail
 * server, while init() empties their contents and rebuilds the cloud and local rows before every
 * test row, so a first send gets cloud id 1. send() runs the exchange as a pool task and returns
 * the signals in the order they were emitted. The last test puts a relay between the client and
 * the store and stops a send through its pulse while the store is silent.
 */
#include "cloud/cloudexchange.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "core/config.h"
#include "core/roadpulse.h"
#include "store/cloudsendparams.h"
#include "store/sql_tools.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/cloudrelay.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"
#include "tests/support/testsmtpserver.h"
#include "tests/support/timebounds.h"

#include <QMutex>
#include <QScopeGuard>
#include <QtConcurrent>
#include <QtTest>

using namespace CloudFixture;

namespace
{
// init() inserts rows with these ids and caseToSend() refers to them, so the two have to agree.
// They also show up as plain digits in expected texts: "stop 5 2" is LocalCase followed by LabId.
constexpr uint PracticeId = 1, LabId = 2, PracticeUser = 11;
constexpr uint LocalCase = 5;
// Stored in the laboratory's societe row. caseToSend() carries no mail address, so a recipient
// equal to this one shows that the send read it from the cloud.
const QString LabMail = QStringLiteral("labo@test.example");

QByteArray bytesOf(char c, int n)
{
    return QByteArray(n, c);
}

// A complete set of parameters, which the failure and mail tests change in one place. The argument
// exists for the row that sends to laboratory 0.
CloudSendParams caseToSend(int labId = int(LabId))
{
    CloudSendParams p;
    p.ints[CloudSendParams::Avancement] = 0;
    p.ints[CloudSendParams::Exigence] = 1;
    p.ints[CloudSendParams::ExigenceTrans] = 2;
    p.ints[CloudSendParams::IdCloudUser1] = int(PracticeUser);
    p.ints[CloudSendParams::IdCloudSociete] = int(PracticeId);
    p.ints[CloudSendParams::IdCloudSociete2] = labId;
    p.ints[CloudSendParams::IdDent] = 1121;
    p.ints[CloudSendParams::IdFiche] = int(LocalCase);
    p.ints[CloudSendParams::SexeAge] = 1042;
    p.dates[CloudSendParams::DateCreation] = QDateTime(QDate(2021, 2, 1), QTime(9, 30), Qt::UTC);
    p.dates[CloudSendParams::DateDeliver] = QDateTime(QDate(2021, 2, 15), QTime(0, 0), Qt::UTC);
    // Each picture has its own fill character and length, so two pictures stored under each
    // other's names would fail the comparisons in sendsCase().
    p.bytes[CloudSendParams::PhotoDent] = qCompress(bytesOf('p', 5000), 9);
    p.bytes[CloudSendParams::CarteDent] = qCompress(bytesOf('c', 9000), 9);
    p.bytes[CloudSendParams::Contexte1] = qCompress(bytesOf('1', 300), 9);
    // Contexte2 to 4 withheld: empty objects.
    p.bytes[CloudSendParams::TypeCommande] = QByteArray("\x00\x00\x00\x01\x00\x00\x00\x04\x00\x31\x00\x31", 12);
    // Stored as given, without qCompress(): the 8008 bytes of TypeContour below are what
    // LENGTH(typeContour) must return.
    p.bytes[CloudSendParams::MatriceCalibration] = bytesOf('m', 220);
    p.bytes[CloudSendParams::TypeContour] = bytesOf('t', 8008);
    p.strings[CloudSendParams::Nom] = QStringLiteral("Durand");
    p.strings[CloudSendParams::Prenom] = QStringLiteral("Léa");
    // The angle brackets and the ampersand are there for the mail, whose HTML has to show them as
    // &lt;, &gt; and &amp;.
    p.strings[CloudSendParams::NomSociete1] = QStringLiteral("Cabinet <Dupont> & Fils");
    p.strings[CloudSendParams::NomSociete2] = QStringLiteral("Labo Test");
    p.strings[CloudSendParams::NoteCommande] = QStringLiteral("note");
    p.strings[CloudSendParams::NumBonCommande] = QStringLiteral("BC-7");
    // The presence of text acts as the switch here: noMailWhenNotAsked() clears this one string
    // and then expects no mail.
    p.strings[CloudSendParams::SendMail] = QStringLiteral("sendMail");
    p.strings[CloudSendParams::IsIntensityLambdas] = QStringLiteral("isIntensityLambdas");
    p.strings[CloudSendParams::PraticienName] = QStringLiteral("Dr. Dupont Anne");
    p.strings[CloudSendParams::SendCommandByMail] = QStringLiteral("sendCommandByMail");
    p.strings[CloudSendParams::ShadeComment] = QStringLiteral("A2 au collet");
    return p;
}

// The text/html part of a received message, decoded.
QString htmlPart(const QByteArray& raw)
{
    // The three positions are checked together afterwards, so a message without an HTML part gives
    // an empty string. The body runs from the blank line after the part's headers to the next
    // "--"; the base64 alphabet has no hyphen, so that mark can't lie inside the body.
    // fromBase64() skips the line breaks.
    const int type = raw.indexOf("Content-Type: text/html");
    const int start = raw.indexOf("\r\n\r\n", type);
    const int end = raw.indexOf("--", start);
    if (type < 0 || start < 0 || end < 0)
        return QString();
    return QString::fromUtf8(QByteArray::fromBase64(raw.mid(start + 4, end - start - 4)));
}
} // namespace

// The send of a case to its laboratory, the failure at each of its steps,
// and the laboratory's notification mail.
class tst_CloudSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sendsCase();
    void failures_data();
    void failures();
    void noMailWithoutAccount();
    void noMailWhenNotAsked();
    void silentStoreLetsARetryStart();

private:
    // Runs the send on the pool as the case editor does; the signals it emitted.
    QStringList send(const CloudSendParams& params, int* stopState);

    CloudRig rig;
    TestSmtpServer smtp;
    QScopedPointer<SQL_tools> sql;
};

// The servers start once and serve all the tests. If one fails to start, Qt Test runs none of the
// test functions.
void tst_CloudSend::initTestCase()
{
    QVERIFY(TestDbServer::start());
    QVERIFY(rig.start());
    QVERIFY2(smtp.start(), qPrintable(smtp.errorString()));
}

// Qt Test calls this before each data row too, not just before each function. The settings are
// written before SQL_tools is made, because the storage client reads them at that moment.
void tst_CloudSend::init()
{
    QVERIFY(TestDbServer::resetLocal());
    TestDbServer::applySettings();
    rig.applyStorageSettings();
    KvConfig::set(KvConfig::Key::SmtpCaFile, smtp.caFile());
    KvConfig::set(KvConfig::Key::SmtpPort, smtp.tlsPort());
    KvConfig::set(KvConfig::Key::NotificationMailAddress, TestSmtpServer::User);
    KvConfig::set(KvConfig::Key::NotificationMailPassword, TestSmtpServer::Password);
    KvConfig::set(KvConfig::Key::NotificationMailServer, QStringLiteral("127.0.0.1"));
    smtp.clear();
    sql.reset(new SQL_tools);
    QVERIFY(resetCloudFor(*sql));
    // Ends up in the version column, where sendsCase() expects the float with five decimals,
    // 1.20100.
    sql->setVersion(1.201f);
    // failures() creates these two triggers and leaves them in place, so they are dropped before
    // the next row's data goes in.
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("DROP TRIGGER IF EXISTS refuse_publish;\nDROP TRIGGER IF EXISTS refuse_order;\n"
                       "INSERT INTO societe (idSocieteCloud, nom, login, type, mail) VALUES (%1, 'Cabinet', '%3', "
                       "'0', ''), (%2, 'Labo', '%4', '1', '%5')")
            .arg(PracticeId)
            .arg(LabId)
            .arg(PracticeLogin, LabLogin, LabMail)));
    QVERIFY(
        TestDbServer::execLocal(QStringLiteral("DROP TRIGGER IF EXISTS refuse_local;\n"
                                               "INSERT INTO fiche (idFiche, avancement, nom) VALUES (%1, 0, 'Durand')")
                                    .arg(LocalCase)));
    // The server outlives the row that made it refuse an object, so the refusal has to be lifted
    // here.
    rig.server()->setFailingObject(QString());
    // Case ids repeat from one test to the next, so a deletion kept from an earlier test would
    // name objects of this one.
    QFile::remove(cloud_storage::keptDeletionsPath());
    // The store keeps objects between tests: the cases of a fresh cloud start at id 1 again.
    for (uint id = 1; id <= 2; ++id)
        for (const QString& suffix : CloudObjectName::allSuffixes())
            sql->getCloudStorage()->deleteObject(CloudObjectName::make(id, suffix));
    QCOMPARE(rig.server()->objectCount(), 0);
    // The deletions just made are requests as well. Without this, sendsCase() would find them in
    // front of its expected PUT list.
    rig.clearRequests();
}

void tst_CloudSend::cleanup()
{
    TestDbServer::execLocal(QStringLiteral("DROP TRIGGER IF EXISTS refuse_local"));
    sql.reset();
}

// The direct connections record inside the emitting call. The test thread waits in
// waitForFinished() without running an event loop, so queued calls would come too late. If no
// ficheloadingStop is emitted, stopState keeps the caller's value.
QStringList tst_CloudSend::send(const CloudSendParams& params, int* stopState)
{
    QMutex mutex;
    QStringList events;
    const auto record = [&](const QString& e) {
        QMutexLocker lock(&mutex);
        events << e;
    };
    QMetaObject::Connection c1 = connect(
        sql.data(), &SQL_tools::ficheloadingStart, sql.data(),
        [&](uint id) { record(QStringLiteral("start %1").arg(id)); }, Qt::DirectConnection);
    QMetaObject::Connection c2 = connect(
        sql.data(), &SQL_tools::sendUnselectFiche, sql.data(), [&] { record(QStringLiteral("unselect")); },
        Qt::DirectConnection);
    QMetaObject::Connection c3 = connect(
        sql.data(), &SQL_tools::ficheloadingStop, sql.data(),
        [&](uint id, uint lab, int state) {
            record(QStringLiteral("stop %1 %2").arg(id).arg(lab));
            *stopState = state;
        },
        Qt::DirectConnection);
    CloudExchange exchange(sql.data());
    QtConcurrent::run([&] { return exchange.sendFicheToCloud(params); }).waitForFinished();
    // The lambdas hold references to this function's locals, so the connections must end before it
    // returns; sql lives on.
    disconnect(c1);
    disconnect(c2);
    disconnect(c3);
    return events;
}

void tst_CloudSend::sendsCase()
{
    const CloudSendParams params = caseToSend();
    int state = -1;
    LogCapture log;
    QCOMPARE(send(params, &state), (QStringList { "start 5", "unselect", "stop 5 2" }));
    QCOMPARE(state, 1);

    const uint id = cloudRead("SELECT idFicheCloud FROM fiche").toUInt();
    QVERIFY(id != 0);
    QCOMPARE(cloudRead("SELECT COUNT(*) FROM fiche").toInt(), 1);
    // CONCAT_WS leaves NULL values out, so a column that was not filled shortens the text and
    // fails the comparison. The first three values, 1, 0 and 0, are a sent case, send not set, and
    // no laboratory user holding it yet.
    QCOMPARE(cloudRead("SELECT CONCAT_WS('|', avancement, send, idCloudUser2, idCloudSociete2, idFiche, nom, "
                       "prenom, nom_societe2, exigence, exigenceTrans, id_dent, sexe_age, isIntensityLambdas, "
                       "version, date_creation, dateDeliver) FROM fiche")
                 .toString(),
        QStringLiteral(
            "1|0|0|2|5|Durand|Léa|Labo Test|1|2|1121|1042|1|1.20100|2021-02-01 09:30:00|2021-02-15 00:00:00"));
    QCOMPARE(cloudRead("SELECT VARCHAR1 FROM fiche").toString(),
        QStringLiteral("numBonCommande:BC-7;shadeComment:A2 au collet"));
    QCOMPARE(cloudRead("SELECT LENGTH(typeContour) FROM fiche").toInt(), 8008);

    // Compares the whole list in order, so a repeated, additional or reordered upload fails as
    // well as a lost one.
    QStringList expected;
    for (const QString& suffix : CloudObjectName::sentSuffixes())
        expected << QStringLiteral("PUT %1%2").arg(id).arg(suffix);
    QCOMPARE(rig.objectRequests(), expected);
    // The plain indexes 0 to 2 depend on the order of the enumerators in CloudSendParams.
    QCOMPARE(rig.server()->object(BuildLabel, QStringLiteral("%1_pd").arg(id)), params.bytes[0]);
    QCOMPARE(rig.server()->object(BuildLabel, QStringLiteral("%1_cd").arg(id)), params.bytes[1]);
    QCOMPARE(rig.server()->object(BuildLabel, QStringLiteral("%1_ct1").arg(id)), params.bytes[2]);
    // A withheld picture is still uploaded. contains() is asked first, so that the empty result
    // below is known to be a stored object without content.
    QVERIFY(rig.server()->contains(BuildLabel, QStringLiteral("%1_ct4").arg(id)));
    QVERIFY(rig.server()->object(BuildLabel, QStringLiteral("%1_ct4").arg(id)).isEmpty());

    QCOMPARE(cloudRead("SELECT CONCAT_WS('|', loginEmetteur, loginRecepteur, etat, idCloudFiche, "
                       "dateRealisation IS NULL, dateCommande IS NOT NULL) FROM commandes")
                 .toString(),
        QStringLiteral("%1|%2|1|%3|1|1").arg(PracticeLogin, LabLogin).arg(id));

    QCOMPARE(localRead("SELECT CONCAT_WS('|', avancement, idCloudFiche, idCloudSociete2, nom_societe2, VARCHAR1) "
                       "FROM fiche")
                 .toString(),
        QStringLiteral("1|%1|2|Labo Test|numBonCommande:BC-7;shadeComment:A2 au collet").arg(id));

    // Read without waiting, so the mail has to be delivered before sendFicheToCloud() returns.
    QCOMPARE(smtp.messages().size(), 1);
    const TestSmtpServer::Message mail = smtp.messages().first();
    QCOMPARE(mail.rcptTos, QStringList { LabMail });
    QCOMPARE(mail.mailFrom, TestSmtpServer::User);
    const QString html = htmlPart(mail.raw);
    QVERIFY2(html.contains(QStringLiteral("Société : Cabinet &lt;Dupont&gt; &amp; Fils")), qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("Type de prothèse : Prothèse conjointe")));
    // The "<" pins the end of the value: "11" passes, while "11" followed by another tooth does
    // not.
    QVERIFY(html.contains(QStringLiteral("Dent(s) : 11<")));
    QVERIFY(log.contains(QStringLiteral("New fiche mail address : true")));
}

void tst_CloudSend::failures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("cloudRows");
    QTest::addColumn<int>("objects");
    QTest::addColumn<int>("orders");
    // Used twice in failures(): as the state carried by ficheloadingStop and as the local
    // avancement, which must agree.
    QTest::addColumn<int>("localState");
    QTest::addColumn<int>("mails");

    QTest::newRow("laboratory id 0") << "lab0" << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("cloud refused") << "cloud" << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("no company login") << "login" << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("_cd upload refused") << "upload" << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("publish refused") << "publish" << 0 << 0 << 0 << 0 << 0;
    // The one failure that doesn't undo the send. The case is already published with its six
    // objects, so the local copy goes to state 1 and the laboratory gets its mail, with just the
    // order row lacking.
    QTest::newRow("order row refused") << "order" << 1 << 6 << 0 << 1 << 1;
    // The last step to fail, and here the cloud is taken back: no case row, object, order or mail
    // may remain, since the local copy would not know of them.
    QTest::newRow("local update refused") << "local" << 0 << 0 << 0 << 0 << 0;
}

void tst_CloudSend::failures()
{
    QFETCH(QString, failure);
    QFETCH(int, cloudRows);
    QFETCH(int, objects);
    QFETCH(int, orders);
    QFETCH(int, localState);
    QFETCH(int, mails);

    CloudSendParams params = caseToSend(failure == QLatin1String("lab0") ? 0 : int(LabId));
    if (failure == QLatin1String("cloud"))
        sql->setCredential(QStringLiteral("wrong"));
    if (failure == QLatin1String("login"))
        sql->setLogin(QString());
    if (failure == QLatin1String("upload"))
        rig.server()->setFailingObject(QStringLiteral("1_cd")); // the first case of a fresh cloud
    // Refusing updates lets the case row be inserted and then blocks its publication, so the
    // expected count of 0 shows that the inserted row was removed again.
    if (failure == QLatin1String("publish"))
        QVERIFY(TestDbServer::execCloud("CREATE TRIGGER refuse_publish BEFORE UPDATE ON fiche FOR EACH ROW "
                                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    if (failure == QLatin1String("order"))
        QVERIFY(TestDbServer::execCloud("CREATE TRIGGER refuse_order BEFORE INSERT ON commandes FOR EACH ROW "
                                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    if (failure == QLatin1String("local"))
        QVERIFY(TestDbServer::execLocal("CREATE TRIGGER refuse_local BEFORE UPDATE ON fiche FOR EACH ROW "
                                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));

    int state = -1;
    const QStringList events = send(params, &state);
    // A failed send emits the same three signals as a good one, so a listener that reacted to the
    // start also hears the stop.
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.first(), QStringLiteral("start 5"));
    QVERIFY(events.last().startsWith(QStringLiteral("stop 5")));
    QCOMPARE(state, localState);

    QCOMPARE(cloudRead("SELECT COUNT(*) FROM fiche").toInt(), cloudRows);
    QCOMPARE(rig.server()->objectCount(), objects);
    QCOMPARE(cloudRead("SELECT COUNT(*) FROM commandes").toInt(), orders);
    QCOMPARE(localRead("SELECT avancement FROM fiche").toInt(), localState);
    QCOMPARE(localRead("SELECT idCloudFiche FROM fiche").toUInt() != 0, localState == 1);
    QCOMPARE(smtp.messages().size(), mails);
}

void tst_CloudSend::noMailWithoutAccount()
{
    // Removed after init() made SQL_tools, so the account has to be looked up at the time of the
    // send. Its absence costs the mail, not the send: the state is still 1.
    KvConfig::remove(KvConfig::Key::NotificationMailAddress);
    KvConfig::remove(KvConfig::Key::NotificationMailPassword);
    KvConfig::remove(KvConfig::Key::NotificationMailServer);
    int state = -1;
    LogCapture log;
    send(caseToSend(), &state);
    QCOMPARE(state, 1);
    QCOMPARE(smtp.messages().size(), 0);
    QVERIFY(log.contains(QStringLiteral("no notification account")));
}

void tst_CloudSend::noMailWhenNotAsked()
{
    CloudSendParams params = caseToSend();
    params.strings[CloudSendParams::SendMail].clear();
    int state = -1;
    send(params, &state);
    QCOMPARE(state, 1);
    QCOMPARE(smtp.messages().size(), 0);
}

// The store takes every request and never answers, and the window gives the
// send up after its silence: the send's withdrawal of what it left on the
// store ends with the road instead of waiting on the store object by object,
// so that the retry that the window offers starts at once; the store answering
// again, the retry goes and nothing of the first try is left on the store.
void tst_CloudSend::silentStoreLetsARetryStart()
{
    // The client talks to the relay, while rig.server() still reaches the store directly. That is
    // how objects can be planted and read during the silence.
    auto relay = std::make_unique<CloudRelay>(rig.store().port());
    relay->setSilent(true);
    KvConfig::set(KvConfig::Key::CloudStorageBaseUrl, QStringLiteral("http://127.0.0.1:%1").arg(relay->port()));
    // Made again so that the storage client takes the relay's address. The new object starts
    // without the login, credential and version, hence the lines below.
    sql.reset(new SQL_tools);
    sql->setLogin(PracticeLogin);
    sql->setCredential(Credential);
    sql->setVersion(1.201f);
    // What a store that stays silent may have stored of the first try (the
    // first case of a fresh cloud) without saying so.
    const uint firstTry = 1;
    for (const QString& suffix : { CloudObjectName::BayerPicture, CloudObjectName::SpectralBlock })
        rig.server()->putObject(BuildLabel, CloudObjectName::make(firstTry, suffix), "left");

    const CloudSendParams params = caseToSend();
    CloudExchange exchange(sql.data());
    // Shared by both threads: the send runs under it, and the test thread reads the length of the
    // silence and requests the stop through it.
    auto pulse = std::make_shared<KvRoadPulse>();
    QFuture<CloudExchange::SendResult> first = QtConcurrent::run([&] {
        const KvRoad::Scope scope(pulse);
        return exchange.sendCase(params, CloudExchange::NotificationMail::Apart);
    });
    // Whatever fails below, the send ends before what it uses goes: the
    // relay's end closes the connections that it holds.
    const auto ended = qScopeGuard([&] {
        relay.reset();
        first.waitForFinished();
    });
    // The window gives the road up after a silence.
    constexpr qint64 SilenceMs = 1500;
    // Also stops waiting when the send ends by itself, which the next line then reports at once
    // instead of after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(pulse->silentForMs() >= SilenceMs || first.isFinished(), 30000);
    QVERIFY(!first.isFinished());
    QVERIFY(relay->silentConnections() > 0);
    pulse->requestStop();
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(first.isFinished(), TimeBounds::PromptMs);
    QVERIFY2(clock.elapsed() < TimeBounds::PromptMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(first.result().status, CloudExchange::SendResult::Status::Failed);
    QCOMPARE(cloudRead("SELECT COUNT(*) FROM fiche").toInt(), 0);

    // The retry, the store answering again.
    relay->setSilent(false);
    const CloudExchange::SendResult again
        = QtConcurrent::run([&] { return exchange.sendCase(params, CloudExchange::NotificationMail::Apart); })
              .result();
    QCOMPARE(again.status, CloudExchange::SendResult::Status::Sent);
    // A new id keeps the retry's objects apart from the leftovers of the first try, so deleting
    // those late can't touch the retry.
    QVERIFY(again.idCloudFiche != firstTry);
    QCOMPARE(rig.objectsOf(again.idCloudFiche, CloudObjectName::sentSuffixes()), CloudObjectName::sentSuffixes());
    // The leftovers are deleted in the background, so this polls. Both the store and the list of
    // kept deletions have to become empty.
    QTRY_COMPARE_WITH_TIMEOUT(rig.objectsOf(firstTry, CloudObjectName::allSuffixes()), QStringList(), 40000);
    QTRY_COMPARE_WITH_TIMEOUT(cloud_storage::keptDeletions(), QStringList(), 40000);
}

QTEST_GUILESS_MAIN(tst_CloudSend)
#include "tst_cloudsend.moc"
