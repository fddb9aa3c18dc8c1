// The phone library full: the main window's banner says so once, the picker
// deletes a set, and the banner goes once a set is stored again.
#include "devices/mobileappserver.h"
#include "devices/mobilelinkthread.h"
#include "devices/ui/viewer_img_ctx.h"
#include "tests/app/casesfixture.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/support/bannertexts.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/testphoto.h"
#include "widgets/dialogseams.h"
#include "widgets/messenger.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QtTest>

#include <atomic>

using namespace MainWindowFixture;

namespace
{

QStringList setFolders()
{
    return QDir(MobileDataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class tst_PhoneLibrary : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Orvel_Tane> window;

    // A phone sends one set to the window's server; true once the server has
    // stored or refused it and the window has heard of it.
    bool sendSet(const QString& client)
    {
        MobileLinkThread* link = window->mobileLink();
        MobileAppServer* server = link->server();
        FakeMobileApp app;
        app.send(quint16(link->call([server] { return server->port(); }) + 1),
            FakeMobileApp::transfer(client, { { "VISAGE", testPhoto() } }));
        if (!QTest::qWaitFor(
                [&] { return app.isFinished() && link->call([server] { return server->transfersInProgress(); }) == 0; },
                30000))
            return false;
        QTest::qWait(50);
        return true;
    }

    QStringList libraryNotices() const
    {
        return bannerTexts(window->findChild<messenger*>()).filter(QStringLiteral("bibliothèque photos"));
    }

private slots:
    void initTestCase() { QVERIFY(setUpServer()); }

    void cleanup()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void fullLibraryIsToldOnceThenWithdrawn()
    {
        QVERIFY(CasesFixture::setUpCompany(false));
        QDir(MobileDataDir()).removeRecursively();
        window = startWindow();
        QVERIFY(window);
        MobileLinkThread* link = window->mobileLink();
        MobileAppServer* server = link->server();
        QVERIFY(server && link->call([server] { return server->isTcpListening(); }));
        // The phone link is served on a thread of its own.
        QVERIFY(link->hasOwnThread());
        QVERIFY(server->thread() != QThread::currentThread());
        MobileLink::LibraryLimits limits;
        limits.maxSets = 2;
        limits.minFreeBytes = 0;
        link->call([server, limits] { server->setLibraryLimits(limits); });

        QVERIFY(sendSet(QStringLiteral("Phone1")));
        QVERIFY(sendSet(QStringLiteral("Phone2")));
        QCOMPARE(setFolders().size(), 2);
        QCOMPARE(libraryNotices(), QStringList());

        // Full: the set is refused and the banner says so, once.
        QVERIFY(sendSet(QStringLiteral("Phone3")));
        QCOMPARE(setFolders().size(), 2);
        const QString notice = QStringLiteral(
            "La bibliothèque photos du téléphone est pleine (2 séries en attente) : les nouvelles photos sont "
            "refusées. Supprimez les séries inutiles dans « Application photo » d'une fiche.");
        QCOMPARE(libraryNotices(), QStringList { notice });
        QVERIFY(sendSet(QStringLiteral("Phone4")));
        QCOMPARE(libraryNotices(), QStringList { notice });

        // A set deleted in the picker frees a place.
        {
            viewer_img_ctx picker;
            picker.show();
            auto* list = picker.findChild<QListWidget*>(QStringLiteral("listAppliData"));
            QCOMPARE(list->count(), 2);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
            DialogAnswers answers;
            answers.queueBox(QStringLiteral("Supprimer"));
            QTest::mouseClick(picker.findChild<QPushButton*>(QStringLiteral("pbDelete")), Qt::LeftButton);
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(list->count(), 1);
        }
        QCOMPARE(setFolders().size(), 1);

        // The next set is stored and the banner has nothing more to say.
        QVERIFY(sendSet(QStringLiteral("Phone5")));
        QCOMPARE(setFolders().size(), 2);
        QCOMPARE(setFolders().filter(QStringLiteral("Phone5 ")).size(), 1);
        QCOMPARE(libraryNotices(), QStringList());

        // Full again: told again.
        QVERIFY(sendSet(QStringLiteral("Phone6")));
        QCOMPARE(libraryNotices(), QStringList { notice });
    }

    // A set the phone sent whole, held at the store for longer than a second
    // when the window closes: the close says so on the bar, and the set is on
    // the disk once the window has stopped.
    void setReceivedWholeStoredAtTheClose()
    {
        QVERIFY(CasesFixture::setUpCompany(false));
        QDir(MobileDataDir()).removeRecursively();
        std::atomic<bool> taken { false };
        MobileLink::setStoreProbe([&taken](MobileLink::StoreStep step) {
            if (step == MobileLink::StoreStep::Taken && !taken.exchange(true))
                QThread::msleep(2500);
        });
        const auto noProbe = qScopeGuard([] { MobileLink::setStoreProbe(nullptr); });
        window = startWindow();
        QVERIFY(window);
        MobileLinkThread* link = window->mobileLink();
        MobileAppServer* server = link->server();
        QSignalSpy texts(window->progress(), &KvProgress::loadingText);
        FakeMobileApp app;
        app.send(quint16(link->call([server] { return server->port(); }) + 1),
            FakeMobileApp::transfer(QStringLiteral("Phone"), { { "VISAGE", testPhoto() } }));
        QTRY_VERIFY_WITH_TIMEOUT(taken.load(), 30000);
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), 30000);
        QCOMPARE(setFolders().filter(QStringLiteral("Phone ")).size(), 1);
        QStringList shown;
        for (const QList<QVariant>& text : qAsConst(texts))
            shown << text.first().toString();
        QVERIFY2(shown.contains(QStringLiteral("Enregistrement des photos reçues du téléphone. Patientez...")),
            qPrintable(shown.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_PhoneLibrary)
#include "tst_phonelibrary.moc"
