// The case editor's send in the real main window while the cloud answers its
// check and then holds (a table it reads or writes locked by the test) or
// does not answer at all: the window keeps answering, the failure is told,
// the editor is usable again and the case is sent once when tried again. A
// second Valider while the first waits starts nothing; a termination signal
// or a close while a statement is held ends the program at once.
#include "app/signalcloser.h"
#include "cloudstorage/cloud_object_name.h"
#include "core/constants.h"
#include "core/threadpool.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "tests/app/casesfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/cloudrelay.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testhttpserver.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <csignal>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
// The send's own deadline and a few seconds.
constexpr qint64 UsableWithinMs = 30000 + 5000;
const QString LabName = QStringLiteral("Labo Céram");

void chooseCloudAndValidate(SendFicheDialog& dialog)
{
    EditorFixture::chooseModeAndValidate(dialog, "butCloudCommande");
}

int cloudCount(const char* table)
{
    return value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)), true).toInt();
}
} // namespace

class tst_HeldSend : public QObject
{
    Q_OBJECT
private:
    CloudRig rig;
    TestHttpServer site;
    QTemporaryDir guides;
    std::unique_ptr<CloudRelay> relay;
    std::unique_ptr<Orvel_Tane> window;
    QPointer<fiche> editor;
    uint caseId = 0;

    // The practice logged in, its case for a laboratory of the cloud open in
    // its editor.
    // storeUrl, when given, replaces the object store's address.
    void openCaseForLaboratory(const QString& storeUrl = QString())
    {
        QVERIFY(setUpCompany(true));
        rig.applyStorageSettings();
        if (!storeUrl.isEmpty())
            KvConfig::set(KvConfig::Key::CloudStorageBaseUrl, storeUrl);
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, site.url());
        relay = std::make_unique<CloudRelay>(quint16(TestDbServer::port()));
        KvConfig::set(KvConfig::Key::CloudPort, relay->port());
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO societe (nom, login, type, version) VALUES (%1, '1labo-ceram', '1', 1.201)")
                .arg(quoted(LabName))));
        const uint lab
            = value(QStringLiteral("SELECT idSocieteCloud FROM societe WHERE login = '1labo-ceram'"), true).toUInt();
        QVERIFY(lab != 0);
        caseId = addCase({ { "idCloudSociete2", lab }, { "nom_societe2", LabName } }, true);
        QVERIFY(caseId != 0);
        window = logIn();
        QVERIFY(window);
        FicheButton* button = buttonOf(*window, caseId);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        editor = window->openedFiches.value(caseId);
        QVERIFY(editor);
        QTRY_VERIFY(editor->ficheLoaded);
        // No order form for this kind: the send's road alone is under test.
        editor->document().orderKind = 2;
        QVERIFY(validButton() && validButton()->isVisible());
    }

    QToolButton* validButton() const
    {
        return editor ? editor->findChild<QToolButton*>(QStringLiteral("butVal")) : nullptr;
    }

    // The case as it was before any send: here in preparation, nothing on
    // the cloud.
    void caseUnsent()
    {
        QCOMPARE(caseValue(QStringLiteral("avancement"), caseId).toInt(), 0);
        QCOMPARE(caseValue(QStringLiteral("idCloudFiche"), caseId).toUInt(), 0u);
        QCOMPARE(caseValue(QStringLiteral("nom"), caseId).toString(), QStringLiteral("Durand"));
        QCOMPARE(cloudCount("fiche"), 0);
        QCOMPARE(cloudCount("commandes"), 0);
    }

    // The case sent once: one cloud case and one order row, linked here.
    void caseSentOnce()
    {
        QTRY_COMPARE(caseValue(QStringLiteral("avancement"), caseId).toInt(), 1);
        QCOMPARE(cloudCount("fiche"), 1);
        QCOMPARE(cloudCount("commandes"), 1);
        QCOMPARE(caseValue(QStringLiteral("idCloudFiche"), caseId).toUInt(),
            value(QStringLiteral("SELECT idFicheCloud FROM fiche"), true).toUInt());
    }

    static void waitForThePools() { QTRY_VERIFY_WITH_TIMEOUT(kvPoolsIdle(), 30000); }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(rig.start());
        QVERIFY(site.listen());
        site.addRoute(QStringLiteral("/"), 200, "ok", "text/plain");
        QVERIFY(guides.isValid() && synth::writeFirstRunGuides(guides.path()));
    }

    void cleanup()
    {
        if (relay)
            relay->setSilent(false);
        waitForThePools();
        const bool stopped = window && window->isStopped();
        closeWindow(window);
        relay.reset();
        if (stopped) {
            // The window's close ended the application's event loops and
            // leaves new ones ending at once: a loop run to its end clears that.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            QCoreApplication::exec();
        }
    }

    // Rows: what holds once the check has answered (a table of the cloud
    // locked by another session), or the cloud's database that does not
    // answer at all while the web does.
    void sendWhileTheCloudHolds_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("sendDialogs");
        QTest::addColumn<QString>("told");
        QTest::newRow("laboratory's preferences held")
            << "societeData" << 0
            << "Le cloud n'a pas répondu à temps : les préférences du laboratoire n'ont pas pu être lues";
        QTest::newRow("laboratory's company held")
            << "societe" << 0
            << "Le cloud n'a pas répondu à temps : les préférences du laboratoire n'ont pas pu être lues";
        QTest::newRow("case table held") << "fiche" << 1
                                         << "Le cloud n'a pas répondu à temps : la fiche n'a pas été envoyée";
        QTest::newRow("cloud's database silent, the web answering")
            << "" << 0 << "Le cloud n'a pas pu être joint : les préférences du laboratoire n'ont pas pu être lues";
    }
    void sendWhileTheCloudHolds()
    {
        QFETCH(QString, held);
        QFETCH(int, sendDialogs);
        QFETCH(QString, told);
        openCaseForLaboratory();
        std::unique_ptr<CloudTableLock> lock;
        if (held.isEmpty()) {
            relay->setSilent(true);
        } else {
            lock = std::make_unique<CloudTableLock>(held);
            QVERIFY(lock->isLocked());
        }

        DialogAnswers answers;
        // The first attempt's dialog (when it gets there), then the second's.
        DialogPoller<SendFicheDialog> dialogs;
        dialogs.queue(&chooseCloudAndValidate);
        dialogs.queue(&chooseCloudAndValidate);
        const quint64 opensBefore = SQL_tools::windowThreadCloudOpens();
        // The window while the road waits, for a person to look at.
        const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
        if (!grab.isEmpty())
            QTimer::singleShot(2500, window.get(), [this, grab, held] {
                window->grab().save(grab + QStringLiteral("/heldSend-%1.png").arg(held.isEmpty() ? "silent" : held));
            });
        GuiStallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(validButton(), Qt::LeftButton);
        const qint64 usableAfter = clock.elapsed();

        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        QVERIFY2(usableAfter < UsableWithinMs, qPrintable(QString::number(usableAfter)));
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), opensBefore);
        QCOMPARE(dialogs.shown, sendDialogs);
        QCOMPARE(answers.boxes.size(), 1);
        const QString text = answers.boxes.first().text;
        QVERIFY2(text.startsWith(told), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("connexion internet")), qPrintable(text));
        QVERIFY(window->isEnabled());
        QVERIFY(editor && editor->isVisible() && editor->isEnabled());
        QVERIFY(validButton()->isEnabled());

        // What the held road left: nothing on the cloud, the case as it was.
        lock.reset();
        relay->setSilent(false);
        waitForThePools();
        caseUnsent();

        // The cloud answering again, the send goes once.
        QTest::mouseClick(validButton(), Qt::LeftButton);
        QCOMPARE(dialogs.shown, sendDialogs + 1);
        QCOMPARE(answers.boxes.size(), 1);
        waitForThePools();
        caseSentOnce();
        QTRY_VERIFY(!editor);
    }

    // The object store takes the send's requests and never answers: the box
    // says the case was not sent and that it may be tried again in a few
    // moments, and so it may: Valider again a moment after the box starts a
    // send of its own (the store still silent, told as such again), never
    // refused as one still under way. The store answering again, the case
    // goes once and nothing of the tries before is left on the store.
    void retryRightAfterASilentStore()
    {
        CloudRelay store(rig.store().port());
        store.setSilent(true);
        openCaseForLaboratory(QStringLiteral("http://127.0.0.1:%1").arg(store.port()));
        // What the silent store kept of the first try (the first case of a
        // fresh cloud) without saying so.
        const uint firstTry = 1;
        for (const QString& suffix : CloudObjectName::sentSuffixes())
            rig.server()->putObject(BuildLabel, CloudObjectName::make(firstTry, suffix), "left");
        DialogAnswers answers;
        DialogPoller<SendFicheDialog> dialogs;
        for (int i = 0; i < 3; ++i)
            dialogs.queue(&chooseCloudAndValidate);
        const QString notSent = QStringLiteral("Le cloud n'a pas répondu à temps : la fiche n'a pas été envoyée");
        for (int attempt = 1; attempt <= 2; ++attempt) {
            if (attempt > 1)
                QTest::qWait(1000);
            QTest::mouseClick(validButton(), Qt::LeftButton);
            QCOMPARE(answers.boxes.size(), attempt);
            const QString told = answers.boxes.last().text;
            QVERIFY2(told.startsWith(notSent), qPrintable(told));
            QVERIFY2(told.contains(QStringLiteral("réessayer dans quelques instants")), qPrintable(told));
        }
        QVERIFY(store.silentConnections() > 0);

        // The store answering again.
        store.setSilent(false);
        QTest::qWait(1000);
        QTest::mouseClick(validButton(), Qt::LeftButton);
        QVERIFY2(answers.boxes.size() == 2, qPrintable(answers.boxes.last().text));
        waitForThePools();
        caseSentOnce();
        const uint sent = caseValue(QStringLiteral("idCloudFiche"), caseId).toUInt();
        QCOMPARE(rig.objectsOf(sent, CloudObjectName::sentSuffixes()), CloudObjectName::sentSuffixes());
        for (uint earlier = firstTry; earlier < sent; ++earlier)
            QTRY_COMPARE_WITH_TIMEOUT(
                rig.objectsOf(earlier, CloudObjectName::sentSuffixes()), QStringList(), 40000);
    }

    // The information box of a sent case reads its laboratory on the cloud:
    // with the company table held the window keeps answering and, the
    // laboratory not read, no box is shown; the cloud back, the box shows
    // the laboratory.
    void laboratoryInformationWhileTheCloudHolds()
    {
        openCaseForLaboratory();
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("UPDATE fiche SET avancement = 1, idCloudFiche = 5 WHERE idFiche = %1").arg(caseId)));
        editor->document().avancement = 1;
        DialogAnswers answers;
        {
            CloudTableLock lock(QStringLiteral("societe"));
            QVERIFY(lock.isLocked());
            const quint64 opensBefore = SQL_tools::windowThreadCloudOpens();
            GuiStallWatch stalls;
            editor->chooseACollaborateur();
            QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
            QCOMPARE(SQL_tools::windowThreadCloudOpens(), opensBefore);
            QCOMPARE(answers.boxes.size(), 0);
        }
        editor->chooseACollaborateur();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.last().title, QStringLiteral("Informations sur la société :"));
    }

    // Rows: how the second Valider comes while the first one's cloud reads
    // wait (queued before the first, so that the first wait delivers it).
    void secondValiderWhileTheFirstWaits_data()
    {
        QTest::addColumn<bool>("click");
        QTest::newRow("a second click on the button") << true;
        QTest::newRow("the slot called again from the wait") << false;
    }
    void secondValiderWhileTheFirstWaits()
    {
        QFETCH(bool, click);
        openCaseForLaboratory();
        DialogAnswers answers;
        DialogPoller<SendFicheDialog> dialogs;
        dialogs.queue(&chooseCloudAndValidate);
        dialogs.queue(&chooseCloudAndValidate);
        QPointer<fiche> target = editor;
        QToolButton* button = validButton();
        QMetaObject::invokeMethod(
            qApp,
            [target, button, click] {
                if (!target)
                    return;
                if (click)
                    QTest::mouseClick(button, Qt::LeftButton);
                else
                    target->butValid();
            },
            Qt::QueuedConnection);
        QTest::mouseClick(button, Qt::LeftButton);
        waitForThePools();

        QCOMPARE(dialogs.shown, 1);
        QVERIFY2(answers.boxes.isEmpty(), answers.boxes.isEmpty() ? "" : qPrintable(answers.boxes.first().text));
        caseSentOnce();
    }

    // Rows: how the program is asked to end, and which statement holds then.
    // It ends within two seconds without waiting for the statement, with
    // exit code 0, the case here whole.
    void endWhileAStatementHolds_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("held");
        QTest::newRow("SIGTERM, case table held") << "SIGTERM"
                                                  << "fiche";
        QTest::newRow("SIGTERM, laboratory's preferences held") << "SIGTERM"
                                                                << "societeData";
        QTest::newRow("window closed, case table held") << "close"
                                                        << "fiche";
    }
    void endWhileAStatementHolds()
    {
        QFETCH(QString, road);
        QFETCH(QString, held);
        openCaseForLaboratory();
        SignalCloser closer;
        QVERIFY(closer.isActive());
        closer.setWindow(window.get());
        CloudTableLock lock(held);
        QVERIFY(lock.isLocked());

        DialogAnswers answers;
        DialogPoller<SendFicheDialog> dialogs;
        dialogs.queue(&chooseCloudAndValidate);
        QElapsedTimer sinceAsked;
        // Well inside the held statement's time-out.
        QTimer::singleShot(1500, window.get(), [&] {
            sinceAsked.start();
            if (road == QLatin1String("SIGTERM"))
                QCOMPARE(::raise(SIGTERM), 0);
            else
                QMetaObject::invokeMethod(window.get(), "close", Qt::QueuedConnection);
        });
        QTest::mouseClick(validButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), 20000);
        const qint64 took = sinceAsked.elapsed();
        QVERIFY2(took < 2000, qPrintable(QString::number(took)));
        QCOMPARE(window->exitCode(), 0);
        QVERIFY(answers.boxes.isEmpty());
        QVERIFY(!editor);
        // The program would have ended before its held statement did.
        waitForThePools();
        lock.unlock();
        caseUnsent();
    }
};

QTEST_MAIN(tst_HeldSend)
#include "tst_heldsend.moc"
