// The case editor's cloud send in the real main window over a slow but moving
// cloud: the object store behind a link that passes a bounded number of
// bytes a second, the cloud's database answering each statement late. A send
// that keeps moving is never cut and the bar shows what it sent; a send
// given up (a close, the cloud gone silent mid-way) is told as what happened:
// "not sent" only when the laboratory has nothing, "may have reached"
// otherwise, and such a case leaves by no other road until the next check
// settles it. The pictures are compressed off the window's thread.
#include "cloud/cloudexchange.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "core/constants.h"
#include "core/threadpool.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "store/cloudroad.h"
#include "store/sendmarks.h"
#include "tests/app/casesfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/slowrelay.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/timebounds.h"

#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
const QString LabName = QStringLiteral("Labo Céram");
const QString NotSent = QStringLiteral("la fiche n'a pas été envoyée");
const QString MayHaveLanded = QStringLiteral("L'envoi a peut-être atteint le laboratoire");

void chooseCloudAndValidate(SendFicheDialog& dialog)
{
    EditorFixture::chooseModeAndValidate(dialog, "butCloudCommande");
}

int cloudCount(const QString& sql)
{
    return value(sql, true).toInt();
}

// Bytes that compress about as slowly as a photo does.
QByteArray photoBytes(int size)
{
    QByteArray bytes((size + 3) / 4 * 4, Qt::Uninitialized);
    QRandomGenerator generator { quint32(size) };
    auto* words = reinterpret_cast<quint32*>(bytes.data());
    generator.fillRange(words, bytes.size() / 4);
    for (int i = 0; i < bytes.size() / 4; ++i)
        words[i] &= 0x3f3f3f3fu;
    bytes.truncate(size);
    return bytes;
}
} // namespace

class tst_SlowSend : public QObject
{
    Q_OBJECT
private:
    CloudRig rig;
    TestHttpServer site;
    QTemporaryDir guides;
    std::unique_ptr<SlowRelay> database;
    std::unique_ptr<SlowRelay> storage;
    std::unique_ptr<Orvel_Tane> window;
    QPointer<fiche> editor;
    uint caseId = 0;
    uint lab = 0;
    // What the bar said.
    QStringList barTexts;

    // The practice logged in through the two relays (fast until a test
    // shapes them), its case open in its editor with four photos of
    // photoSize bytes (none for 0). manualContact: the case goes to a
    // laboratory entered by hand instead of one on the cloud.
    void openCase(int photoSize, const SlowRelay::Shape& storageShape = {}, bool manualContact = false)
    {
        QVERIFY(setUpCompany(true));
        rig.applyStorageSettings();
        storage = std::make_unique<SlowRelay>(rig.store().port(), storageShape);
        KvConfig::set(KvConfig::Key::CloudStorageBaseUrl, QStringLiteral("http://127.0.0.1:%1").arg(storage->port()));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, site.url());
        database = std::make_unique<SlowRelay>(quint16(TestDbServer::port()), SlowRelay::Shape {});
        KvConfig::set(KvConfig::Key::CloudPort, database->port());
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO societe (nom, login, type, version) VALUES (%1, '1labo-ceram', '1', 1.201)")
                .arg(quoted(LabName))));
        lab = value(QStringLiteral("SELECT idSocieteCloud FROM societe WHERE login = '1labo-ceram'"), true).toUInt();
        QVERIFY(lab != 0);
        if (manualContact) {
            QVERIFY(TestDbServer::execLocal(
                QStringLiteral("INSERT INTO contact (IdContact, IdUser, contactIdCloud, contactName, email, "
                               "contactDateLastUse) VALUES (7, 1, 0, 'Labo Manuel', 'labo@lab.example', "
                               "'2024-01-01 00:00:00')")));
            // Its sender written, as a send does before it publishes.
            caseId = addCase({ { "idCloudSociete2", 0u }, { "idCloudUser2", 7u }, { "idCloudUser1", UserCloud },
                                 { "nom_societe2", QStringLiteral("Labo Manuel") } },
                true);
        } else {
            caseId = addCase({ { "idCloudSociete2", lab }, { "nom_societe2", LabName } }, true);
        }
        QVERIFY(caseId != 0);
        window = logIn();
        QVERIFY(window);
        barTexts.clear();
        connect(window->sqlTools()->progress(), &KvProgress::loadingText, this,
            [this](const QString& text) { barTexts << text; });
        FicheButton* button = buttonOf(*window, caseId);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        editor = window->openedFiches.value(caseId);
        QVERIFY(editor);
        QTRY_VERIFY(editor->ficheLoaded);
        // No order form for this kind: the send's road alone is under test.
        editor->document().orderKind = 2;
        if (photoSize > 0) {
            FicheDocument& doc = editor->document();
            doc.contexte1 = photoBytes(photoSize);
            doc.contexte2 = photoBytes(photoSize + 1);
            doc.contexte3 = photoBytes(photoSize + 2);
            doc.contexte4 = photoBytes(photoSize + 3);
        }
        QVERIFY(validButton() && validButton()->isVisible());
    }

    // The case's pictures made small (a slow link's test stays short): its
    // capture and spectral block of a few bytes, one context photo of
    // photoSize bytes.
    void smallPictures(int photoSize)
    {
        FicheDocument& doc = editor->document();
        doc.photo_dent = photoBytes(64);
        doc.carte_dent = photoBytes(64);
        doc.contexte1 = photoBytes(photoSize);
        doc.contexte2.clear();
        doc.contexte3.clear();
        doc.contexte4.clear();
    }

    // The bytes the send stores: its six pictures as compressed.
    qint64 picturesBytes() const
    {
        const FicheDocument& doc = editor->document();
        qint64 total = 0;
        for (const QByteArray* picture :
            { &doc.photo_dent, &doc.carte_dent, &doc.contexte1, &doc.contexte2, &doc.contexte3, &doc.contexte4 })
            total += qCompress(*picture, 9).size();
        return total;
    }

    QToolButton* validButton() const
    {
        return editor ? editor->findChild<QToolButton*>(QStringLiteral("butVal")) : nullptr;
    }

    // The case sent once: one cloud case published to the laboratory and one
    // order row, linked here.
    void caseSentOnce()
    {
        QTRY_COMPARE(caseValue(QStringLiteral("avancement"), caseId).toInt(), 1);
        QCOMPARE(cloudCount(QStringLiteral("SELECT COUNT(*) FROM fiche")), 1);
        QCOMPARE(cloudCount(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idCloudSociete2 = %1").arg(lab)), 1);
        QCOMPARE(cloudCount(QStringLiteral("SELECT COUNT(*) FROM commandes")), 1);
        QCOMPARE(caseValue(QStringLiteral("idCloudFiche"), caseId).toUInt(),
            value(QStringLiteral("SELECT idFicheCloud FROM fiche"), true).toUInt());
        QVERIFY(!SendMarks::contains(companyCloudId(), caseId));
    }

    // What the next check that answers settles of the company's sends under
    // way, as the refresh asks it.
    bool settle()
    {
        SQL_tools* tools = window ? window->sqlTools() : nullptr;
        if (!tools)
            return false;
        const uint company = companyCloudId();
        return QtConcurrent::run(kvNetworkPool(), [tools, company] {
            if (!tools->checkCloudOnThisThread(SQL_tools::CloudCheck::DatabaseOnly).isValid())
                return false;
            CloudExchange(tools).settleSendsUnderWay(company);
            return true;
        }).result();
    }

    static void waitForThePools() { QTRY_VERIFY_WITH_TIMEOUT(kvPoolsIdle(), 60000); }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(rig.start());
        QVERIFY(site.listen());
        site.addRoute(QStringLiteral("/"), 200, "ok", "text/plain");
        QVERIFY(guides.isValid() && synth::writeFirstRunGuides(guides.path()));
    }

    void init()
    {
        KvConfig::remove(KvConfig::Key::SendsUnderWay);
        CloudRoad::setDefaultDeadlineMs(0);
    }

    void cleanup()
    {
        if (database)
            database->setShape({});
        if (storage)
            storage->setShape({});
        waitForThePools();
        const bool stopped = window && window->isStopped();
        closeWindow(window);
        database.reset();
        storage.reset();
        if (stopped) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            QCoreApplication::exec();
        }
        KvConfig::remove(KvConfig::Key::SendsUnderWay);
    }

    // The pictures pass at a rate that makes their upload last over twice
    // the road's silence deadline: the send goes on to its end, is told as
    // sent (no box), and the bar showed the pictures and bytes moving.
    void slowPicturesAreSent()
    {
        openCase(1024 * 1024);
        const qint64 bytes = picturesBytes();
        const qint64 uploadMs = 2 * CloudRoad::DefaultDeadlineMs + 5000;
        SlowRelay::Shape slow;
        slow.rate = bytes * 1000 / uploadMs;
        storage->setShape(slow);

        DialogAnswers answers;
        DialogPoller<SendFicheDialog> dialogs;
        dialogs.queue(&chooseCloudAndValidate);
        const quint64 opensBefore = SQL_tools::windowThreadCloudOpens();
        GuiStallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(validButton(), Qt::LeftButton);
        const qint64 took = clock.elapsed();

        QCOMPARE(dialogs.shown, 1);
        QVERIFY2(answers.boxes.isEmpty(), answers.boxes.isEmpty() ? "" : qPrintable(answers.boxes.first().text));
        QVERIFY2(took > 2 * CloudRoad::DefaultDeadlineMs, qPrintable(QString::number(took)));
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), opensBefore);
        QVERIFY(storage->bytesSent() >= bytes);
        // The pictures counted and the bytes against their total.
        const QString total = QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
        QVERIFY2(barTexts.filter(QStringLiteral("3 sur 6")).size() > 0, qPrintable(barTexts.join(" | ")));
        QVERIFY2(
            barTexts.filter(QStringLiteral("Mo sur %1 Mo").arg(total)).size() > 2, qPrintable(barTexts.join(" | ")));
        waitForThePools();
        caseSentOnce();
        QTRY_VERIFY(!editor);
    }

    // A small case's send: the bar reads the pictures' sizes in kilobytes,
    // never "0.0 Mo". A store that took a whole picture and stays silent
    // holds the send with the bar full: the bar says what it waits for, and
    // the send is told not sent once the silence has lasted.
    void smallCaseOnTheBar_data()
    {
        QTest::addColumn<bool>("silentStore");
        QTest::newRow("store behind a 16 KiB/s link") << false;
        QTest::newRow("store taking the whole picture, then silent") << true;
    }
    void smallCaseOnTheBar()
    {
        QFETCH(bool, silentStore);
        SlowRelay::Shape shape = SlowRelay::Shape::uplink(16 * 1024);
        if (silentStore) {
            shape = SlowRelay::Shape::proxied(8 * 1024, 256 * 1024);
            shape.held = true;
        }
        openCase(0, shape);
        smallPictures(24 * 1024);

        DialogAnswers answers;
        DialogPoller<SendFicheDialog> dialogs;
        dialogs.queue(&chooseCloudAndValidate);
        QTest::mouseClick(validButton(), Qt::LeftButton);
        QCOMPARE(dialogs.shown, 1);
        storage->setShape({});
        const QString said = barTexts.join(QStringLiteral(" | "));
        QVERIFY2(!barTexts.filter(QRegularExpression(QStringLiteral("\\d ko sur \\d+(\\.\\d)? ko"))).isEmpty(),
            qPrintable(said));
        QVERIFY2(barTexts.filter(QStringLiteral("0.0 Mo")).isEmpty(), qPrintable(said));
        const QStringList waiting = barTexts.filter(QStringLiteral("en attente de la réponse du stockage"));
        if (silentStore) {
            QVERIFY2(!waiting.isEmpty(), qPrintable(said));
            QCOMPARE(answers.boxes.size(), 1);
            QVERIFY2(answers.boxes.first().text.contains(NotSent), qPrintable(answers.boxes.first().text));
        } else {
            QVERIFY2(answers.boxes.isEmpty(), answers.boxes.isEmpty() ? "" : qPrintable(answers.boxes.first().text));
            waitForThePools();
            caseSentOnce();
        }
    }

    // Each of the cloud database's answers 1 to 2 s late: the send, each of
    // its statements well under the read time-out, completes and is told sent.
    void lateDatabaseAnswers()
    {
        openCase(0);
        SlowRelay::Shape late;
        // Under the check's own 3 s read time-out, which stays.
        late.minDelayMs = 1000;
        late.maxDelayMs = TimeBounds::LateAnswerMaxMs;
        database->setShape(late);

        DialogAnswers answers;
        DialogPoller<SendFicheDialog> dialogs;
        dialogs.queue(&chooseCloudAndValidate);
        GuiStallWatch stalls;
        QTest::mouseClick(validButton(), Qt::LeftButton);

        QCOMPARE(dialogs.shown, 1);
        QVERIFY2(answers.boxes.isEmpty(), answers.boxes.isEmpty() ? "" : qPrintable(answers.boxes.first().text));
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        database->setShape({});
        waitForThePools();
        caseSentOnce();
    }

    // Rows: how the send is given up once its pictures are under way. What
    // the window told must be what the laboratory has once the next check
    // settled the send: "not sent" with nothing there, "may have reached"
    // with the case shown sent here or nothing there, no box with the case
    // sent (the cloud went quiet only after the publishing had answered).
    // told: the box the row must show, empty where the moment the cloud goes
    // quiet decides which of the three the send meets.
    void sendGivenUpMidway_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("told");
        QTest::newRow("the program closed during the pictures") << "close"
                                                                << "";
        QTest::newRow("the cloud's database silent after the pictures") << "silent"
                                                                        << "";
        QTest::newRow("the case table locked at publishing") << "lock" << MayHaveLanded;
    }
    void sendGivenUpMidway()
    {
        QFETCH(QString, how);
        QFETCH(QString, told);
        openCase(512 * 1024);
        const qint64 bytes = picturesBytes();
        SlowRelay::Shape slow;
        slow.rate = bytes * 1000 / 8000;
        storage->setShape(slow);

        std::unique_ptr<CloudTableLock> lock;
        QTimer watch;
        bool struck = false;
        auto stalls = std::make_unique<GuiStallWatch>();
        qint64 longestBefore = 0;
        // When the pictures are part way (a close) or all sent (the cloud
        // goes quiet before the publishing).
        connect(&watch, &QTimer::timeout, this, [&] {
            const qint64 sent = storage->bytesSent();
            if (struck)
                return;
            if (how == QLatin1String("close") && sent > bytes / 2) {
                struck = true;
                QMetaObject::invokeMethod(window.get(), "close", Qt::QueuedConnection);
            } else if (how == QLatin1String("silent") && sent >= bytes) {
                struck = true;
                SlowRelay::Shape held;
                held.held = true;
                database->setShape(held);
            } else if (how == QLatin1String("lock") && sent > bytes * 9 / 10) {
                struck = true;
                // The test's own lock, opened here, is no stall of the window's.
                longestBefore = stalls->longest();
                lock = std::make_unique<CloudTableLock>(QStringLiteral("fiche"));
                stalls = std::make_unique<GuiStallWatch>();
            }
        });
        watch.start(20);

        DialogAnswers answers;
        DialogPoller<SendFicheDialog> dialogs;
        dialogs.queue(&chooseCloudAndValidate);
        QTest::mouseClick(validButton(), Qt::LeftButton);
        watch.stop();
        QVERIFY(struck);
        const qint64 longest = qMax(longestBefore, stalls->longest());
        QVERIFY2(longest < GuiStallWatch::BoundMs, qPrintable(QString::number(longest)));
        if (how == QLatin1String("close")) {
            QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), 20000);
            QVERIFY(answers.boxes.isEmpty());
        } else {
            QVERIFY(lock == nullptr || lock->isLocked());
            QVERIFY2(answers.boxes.size() <= 1, qPrintable(QString::number(answers.boxes.size())));
            if (!told.isEmpty())
                QCOMPARE(answers.boxes.size(), 1);
        }
        const QString text = answers.boxes.isEmpty() ? QString() : answers.boxes.first().text;
        if (!told.isEmpty())
            QVERIFY2(text.startsWith(told), qPrintable(text));
        else if (!text.isEmpty())
            QVERIFY2(text.startsWith(MayHaveLanded) || text.contains(NotSent), qPrintable(text));
        // Told sent (no box) only once this computer took the send.
        const bool toldSent = how != QLatin1String("close") && text.isEmpty();
        if (toldSent)
            QCOMPARE(caseValue(QStringLiteral("avancement"), caseId).toInt(), 1);

        // The cloud answering again, the next check settles the send.
        lock.reset();
        database->setShape({});
        storage->setShape({});
        waitForThePools();
        if (how != QLatin1String("close"))
            QVERIFY(settle());
        const int atTheLaboratory
            = cloudCount(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idCloudSociete2 = %1").arg(lab));
        if (how == QLatin1String("close") || text.contains(NotSent)) {
            // Given up before the publishing: nothing was left on the cloud.
            QCOMPARE(atTheLaboratory, 0);
            QCOMPARE(cloudCount(QStringLiteral("SELECT COUNT(*) FROM fiche")), 0);
            QCOMPARE(caseValue(QStringLiteral("avancement"), caseId).toInt(), 0);
        } else if (toldSent) {
            // The case went whole; its order row, written after the cloud
            // went quiet, is a ledger line that the send does without.
            QCOMPARE(atTheLaboratory, 1);
            QCOMPARE(caseValue(QStringLiteral("idCloudFiche"), caseId).toUInt(),
                value(QStringLiteral("SELECT idFicheCloud FROM fiche"), true).toUInt());
        } else if (atTheLaboratory == 1) {
            caseSentOnce();
            QTRY_COMPARE(window->sqlTools() ? caseValue(QStringLiteral("avancement"), caseId).toInt() : 1, 1);
        } else {
            QCOMPARE(cloudCount(QStringLiteral("SELECT COUNT(*) FROM fiche")), 0);
            QCOMPARE(caseValue(QStringLiteral("avancement"), caseId).toInt(), 0);
        }
        QVERIFY(!SendMarks::contains(companyCloudId(), caseId));
    }

    // A send whose landing is not known (its mark left, as after a restart):
    // the next validation asks the cloud first. Rows: what the cloud has.
    // Found published, the case is sent here; found nowhere, every mode is
    // offered again; the cloud silent, neither the mail nor the PDF is.
    void markedCaseLeavesNoOtherWay_data()
    {
        QTest::addColumn<QString>("cloud");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("nothing on the cloud") << "nothing" << true << 1;
        QTest::newRow("the cloud silent") << "silent" << false << 1;
        QTest::newRow("the case published") << "published" << false << 0;
    }
    void markedCaseLeavesNoOtherWay()
    {
        QFETCH(QString, cloud);
        QFETCH(bool, offered);
        QFETCH(int, dialogs);
        openCase(0, {}, true);
        SendMarks::add(companyCloudId(), caseId);
        if (cloud == QLatin1String("published"))
            QVERIFY(TestDbServer::execCloud(
                QStringLiteral("INSERT INTO fiche (avancement, idCloudUser1, idCloudSociete, idCloudSociete2, idFiche, "
                               "nom_societe2, date_creation, VARCHAR1) VALUES (1, %1, %2, %3, %4, %5, "
                               "'2021-03-31 12:05:00', 'numBonCommande:')")
                    .arg(UserCloud)
                    .arg(companyCloudId())
                    .arg(lab)
                    .arg(caseId)
                    .arg(quoted(LabName))));
        if (cloud == QLatin1String("silent")) {
            SlowRelay::Shape held;
            held.held = true;
            database->setShape(held);
        }

        DialogAnswers answers;
        DialogPoller<SendFicheDialog> poller;
        bool pdf = false;
        bool mail = false;
        poller.queue([&](SendFicheDialog& dialog) {
            pdf = dialog.findChild<QToolButton*>(QStringLiteral("butImprCommande"))->isEnabled();
            mail = dialog.findChild<QToolButton*>(QStringLiteral("butMailCommande"))->isEnabled();
            dialog.reject();
        });
        GuiStallWatch stalls;
        QTest::mouseClick(validButton(), Qt::LeftButton);
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        QCOMPARE(poller.shown, dialogs);
        if (dialogs == 1) {
            QCOMPARE(pdf, offered);
            QVERIFY(!mail || offered);
            QCOMPARE(SendMarks::contains(companyCloudId(), caseId), !offered);
            QCOMPARE(caseValue(QStringLiteral("avancement"), caseId).toInt(), 0);
        } else {
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().text, QStringLiteral("Cette fiche a déjà été envoyée."));
            QCOMPARE(caseValue(QStringLiteral("avancement"), caseId).toInt(), 1);
            QCOMPARE(cloudCount(QStringLiteral("SELECT COUNT(*) FROM commandes")), 1);
            QVERIFY(!SendMarks::contains(companyCloudId(), caseId));
            QTRY_VERIFY(!editor);
        }
    }

    // Rows: the object store behind a slow uplink that takes from this
    // computer only what it carries (the system's send queue holds the rest,
    // as over a real link), the road's silence deadline shorter than one
    // picture's upload. The road hears every byte that leaves: the send goes
    // on to its end and is told sent, one case, one order, its pictures
    // stored whole.
    void slowUplinkSends_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<int>("photoSize");
        QTest::addColumn<int>("deadlineMs");
        QTest::newRow("8 KiB/s") << qint64(8 * 1024) << 100 * 1024 << 3000;
        QTest::newRow("300 B/s") << qint64(300) << 3000 << 8000;
    }
    void slowUplinkSends()
    {
        QFETCH(qint64, rate);
        QFETCH(int, photoSize);
        QFETCH(int, deadlineMs);
        openCase(0, SlowRelay::Shape::uplink(rate));
        smallPictures(photoSize);
        const QByteArray photo = editor->document().contexte1;
        CloudRoad::setDefaultDeadlineMs(deadlineMs);

        DialogAnswers answers;
        DialogPoller<SendFicheDialog> dialogs;
        dialogs.queue(&chooseCloudAndValidate);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(validButton(), Qt::LeftButton);
        const qint64 took = clock.elapsed();
        qDebug() << "sent over" << rate << "B/s in" << took << "ms";

        QCOMPARE(dialogs.shown, 1);
        QVERIFY2(answers.boxes.isEmpty(), answers.boxes.isEmpty() ? "" : qPrintable(answers.boxes.first().text));
        // One picture alone took longer than the road's deadline.
        QVERIFY2(took > deadlineMs, qPrintable(QString::number(took)));
        QVERIFY(SQL_tools::cloudState() != SQL_tools::CloudState::Silent);
        waitForThePools();
        caseSentOnce();
        const uint idCloudFiche = caseValue(QStringLiteral("idCloudFiche"), caseId).toUInt();
        QCOMPARE(rig.server()->object(BuildLabel, CloudObjectName::make(idCloudFiche, QStringLiteral("_ct1"))),
            qCompress(photo, 9));
    }

    // A link that carries nothing: the send is given up once no byte left
    // for the road's deadline, and the window says the link is too slow,
    // not that the cloud did not answer; the cloud is not taken as silent,
    // and once the link carries again nothing of the send is on the store
    // nor on the cloud.
    void stillUplinkIsTold()
    {
        openCase(0, SlowRelay::Shape::uplink(8 * 1024));
        smallPictures(256 * 1024);
        CloudRoad::setDefaultDeadlineMs(3000);
        // The cloud's cases start at id 1 again: what earlier tests stored
        // under the names this send takes goes first.
        for (uint id = 1; id <= 3; ++id)
            for (const QString& suffix : CloudObjectName::allSuffixes())
                window->sqlTools()->getCloudStorage()->deleteObject(CloudObjectName::make(id, suffix));
        const int objectsBefore = rig.server()->objectCount();

        // The link stops carrying part way through the large picture.
        QTimer watch;
        bool struck = false;
        const qint64 sentBefore = storage->bytesSent();
        connect(&watch, &QTimer::timeout, this, [&] {
            if (struck || storage->bytesSent() - sentBefore < 16 * 1024)
                return;
            struck = true;
            SlowRelay::Shape still = SlowRelay::Shape::uplink(8 * 1024);
            still.held = true;
            storage->setShape(still);
        });
        watch.start(20);
        DialogAnswers answers;
        DialogPoller<SendFicheDialog> dialogs;
        dialogs.queue(&chooseCloudAndValidate);
        QTest::mouseClick(validButton(), Qt::LeftButton);
        watch.stop();
        QVERIFY(struck);

        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(answers.boxes.size(), 1);
        const QString text = answers.boxes.first().text;
        QVERIFY2(text.contains(QStringLiteral("trop lente")), qPrintable(text));
        QVERIFY2(text.contains(NotSent), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("n'a pas répondu")), qPrintable(text));
        QVERIFY(SQL_tools::cloudState() != SQL_tools::CloudState::Silent);
        QCOMPARE(caseValue(QStringLiteral("avancement"), caseId).toInt(), 0);

        // The link carries again: the withdraw ends, and nothing is left.
        storage->setShape(SlowRelay::Shape::uplink(1024 * 1024));
        waitForThePools();
        QTest::qWait(1000);
        QCOMPARE(cloudCount(QStringLiteral("SELECT COUNT(*) FROM fiche")), 0);
        QCOMPARE(cloudCount(QStringLiteral("SELECT COUNT(*) FROM commandes")), 0);
        QCOMPARE(rig.server()->objectCount(), objectsBefore);
    }

    // The send dialog's confirm with four photos near the 16 MiB bound: the
    // window keeps answering while they are compressed and sent.
    void confirmWithFourLargePhotos()
    {
        openCase(16 * 1024 * 1024 - 64 * 1024);
        DialogAnswers answers;
        DialogPoller<SendFicheDialog> dialogs;
        dialogs.queue(&chooseCloudAndValidate);
        GuiStallWatch stalls;
        QTest::mouseClick(validButton(), Qt::LeftButton);
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        QCOMPARE(dialogs.shown, 1);
        QVERIFY2(answers.boxes.isEmpty(), answers.boxes.isEmpty() ? "" : qPrintable(answers.boxes.first().text));
        waitForThePools();
        caseSentOnce();
    }

    // Rows: which of the check's two answers fails. The advice to check the
    // internet connection is given when the web did not answer (this
    // computer's link is down), never when only the cloud is silent.
    void internetAdvice_data()
    {
        QTest::addColumn<bool>("webDown");
        QTest::addColumn<bool>("advised");
        QTest::newRow("web and cloud down") << true << true;
        QTest::newRow("cloud silent, the web answering") << false << false;
    }
    void internetAdvice()
    {
        QFETCH(bool, webDown);
        QFETCH(bool, advised);
        openCase(0);
        // The send's own check fails (the laboratory's preferences were read).
        DialogAnswers answers;
        DialogPoller<SendFicheDialog> dialogs;
        dialogs.queue([&](SendFicheDialog& dialog) {
            if (webDown)
                KvConfig::set(KvConfig::Key::ConnectivityTestUrl, QStringLiteral("http://127.0.0.1:9/"));
            SlowRelay::Shape held;
            held.held = true;
            database->setShape(held);
            chooseCloudAndValidate(dialog);
        });
        QTest::mouseClick(validButton(), Qt::LeftButton);
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, site.url());
        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(answers.boxes.size(), 1);
        const QString text = answers.boxes.first().text;
        QVERIFY2(text.contains(QStringLiteral("connexion internet")) == advised, qPrintable(text));
        QVERIFY2(advised || text.contains(NotSent), qPrintable(text));
    }
};

QTEST_MAIN(tst_SlowSend)
#include "tst_slowsend.moc"
