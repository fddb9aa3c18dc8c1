// The archive documents of the steps that happened, and of those only, in
// the real main window of a laboratory against the test cloud: the ship's,
// the finish's, the deadlines' and the case menu's archive stands in the
// archive folder once its cloud step is done, never while a held cloud
// refuses it, and once whatever the retries; the refresh's archive-then-
// delete keeps a case whose archive cannot be written and says so. With the
// case's photos, the window answers while these documents and the mail's
// are painted.

#include "core/progress.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/ui/fiche.h"
#include "store/cloudroad.h"
#include "tests/app/archivefixture.h"
#include "tests/app/labfixture.h"
#include "tests/app/menuchooser.h"
#include "tests/support/bannertexts.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testphoto.h"
#include "widgets/messenger.h"

#include <QPointer>
#include <QToolButton>
#include <QtTest>


using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;

namespace
{
constexpr uint CloudCase = 5;

QVariantMap cameraPhotos()
{
    const QByteArray stored = qCompress(cameraPhoto());
    return { { "contexte1", stored }, { "contexte2", stored }, { "contexte3", stored }, { "contexte4", stored } };
}
} // namespace

class tst_ArchivedSteps : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0;

    void buildList() { rebuildCaseList(window.get()); }
    QStringList inTheArchive(const QString& ending) const
    {
        return ArchiveFixture::filesEndingWith(servers.archive.path(), ending);
    }
    // Whole documents only, and no painting's file left.
    void verifyArchives(int count) { ArchiveFixture::verifyArchives(servers.archive.path(), count); }
    // A received order that nobody took, withdrawn from the cloud: the next
    // refresh archives and deletes the laboratory's copy. blocked: a file
    // stands where the user's archive folder goes. The folder's path; empty
    // when the case could not be set up.
    QString addWithdrawnOrder(bool blocked)
    {
        if (addExchanged(lab, { CloudCase, CloudCase, 1, false, 0, 1 }) != CloudCase
            || !TestDbServer::execCloud(QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = %1").arg(CloudCase)))
            return QString();
        const QString userFolder = servers.archive.filePath(QString::number(UserCloud));
        QFile blocker(userFolder);
        if (blocked && !blocker.open(QIODevice::WriteOnly))
            return QString();
        return userFolder;
    }
    // The laboratory's case taken by its user (ship), or the laboratory's
    // own order shipped back (finish).
    uint addCaseFor(const QString& road, QVariantMap local = {})
    {
        Exchanged c;
        c.idCloud = CloudCase;
        c.idFiche = CloudCase;
        c.days = 1;
        c.local = local;
        if (road == QLatin1String("ship")) {
            c.user2 = UserCloud;
        } else {
            c.ownSent = true;
            c.avancement = 2;
            c.user2 = 78;
        }
        return addExchanged(lab, c);
    }
    fiche* openEditor(uint id) { return ArchiveFixture::openEditor(*window, id); }
    // The ship or the finish asked from the open editor, its question
    // answered; returns once it is told not done (a box) or the case has gone.
    void transition(const QString& road, fiche* editor, DialogAnswers& answers, uint id)
    {
        ArchiveFixture::askShipOrFinish(*window, editor, road, answers, id, [this, id] { return !localExists(id); });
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
        CloudRoad::setDefaultDeadlineMs(0);
        closeWindow(window);
    }

    // A ship or a finish refused twice by a held case table: no archive, the
    // case kept. The cloud back, the third try is done: one archive.
    void refusedTwiceThenDone_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("ship") << "ship";
        QTest::newRow("finish") << "finish";
    }
    void refusedTwiceThenDone()
    {
        QFETCH(QString, road);
        {
            DialogAnswers atLogin;
            window = logIn();
            QVERIFY(window);
        }
        const uint id = addCaseFor(road);
        QCOMPARE(id, CloudCase);
        buildList();
        QPointer<fiche> editor = openEditor(id);
        QVERIFY(editor);
        DialogAnswers answers;
        {
            CloudTableLock lock(QStringLiteral("fiche"));
            QVERIFY(lock.isLocked());
            for (int attempt = 0; attempt < 2; ++attempt) {
                transition(road, editor, answers, id);
                QVERIFY(localExists(id));
                QVERIFY(editor);
                verifyArchives(0);
            }
        }
        // A statement the held road left may land as the lock goes: the try
        // after finds the step done either way.
        QTest::qWait(500);
        transition(road, editor, answers, id);
        QTRY_VERIFY(!localExists(id));
        verifyArchives(1);
    }

    // A validation and an archiving due by their deadlines while the case
    // table is held, at two builds: no archive. The cloud back, the next
    // build makes each: one archive each.
    void deadlineChangesRefusedThenMade()
    {
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        QVERIFY(addExchanged(lab, { 7, 7, 1, false, UserCloud, 30 })); // taken past the realisation deadline
        QVERIFY(addExchanged(lab, { 12, 12, 2, true, 0, 12 })); // shipped to the laboratory's own order
        {
            CloudTableLock lock(QStringLiteral("fiche"));
            QVERIFY(lock.isLocked());
            for (int build = 0; build < 2; ++build) {
                buildList();
                QVERIFY(localExists(7));
                QVERIFY(localExists(12));
                verifyArchives(0);
            }
        }
        QTest::qWait(500);
        buildList();
        QTRY_VERIFY(!localExists(7) && !localExists(12));
        verifyArchives(2);
        buildList();
        verifyArchives(2);
    }

    // The case menu's "Archiver" with the case's photos: the window answers
    // while the document is painted and the cloud asked; the held cloud keeps
    // the case and writes no archive, twice; the cloud back, one archive.
    void archiveFromTheMenu()
    {
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        Exchanged c;
        c.idCloud = CloudCase;
        c.idFiche = CloudCase;
        c.ownSent = true;
        c.avancement = 2;
        c.user2 = 78;
        c.days = 1;
        c.local = cameraPhotos();
        QCOMPARE(addExchanged(lab, c), CloudCase);
        buildList();
        // Watched from the menu's click until the archiving has ended: the
        // case read into an editor, the document painted, the cloud asked.
        const auto archive = [&] {
            GuiStallWatch stalls;
            answers.queueBox(QMessageBox::Yes);
            {
                MenuChooser chooser(QStringLiteral("Archiver"));
                emit buttonOf(*window, CloudCase)->customContextMenuRequested(QPoint());
            }
            qInfo() << "longest stall (ms):" << stalls.longest() << "measured:" << stalls.measured();
            return stalls.longest();
        };
        {
            CloudTableLock lock(QStringLiteral("fiche"));
            QVERIFY(lock.isLocked());
            for (int attempt = 0; attempt < 2; ++attempt) {
                const qint64 stall = archive();
                QVERIFY2(stall >= 0 && stall < GuiStallWatch::BoundMs, qPrintable(QString::number(stall)));
                QVERIFY(localExists(CloudCase));
                verifyArchives(0);
            }
        }
        QTest::qWait(500);
        const qint64 stall = archive();
        QVERIFY2(stall >= 0 && stall < GuiStallWatch::BoundMs, qPrintable(QString::number(stall)));
        QVERIFY(!localExists(CloudCase));
        verifyArchives(1);
    }

    // A received order that nobody took, withdrawn from the cloud: the
    // refresh archives and deletes the laboratory's copy, only once its
    // archive is written. The archive folder unwritable (a file where the
    // user's folder goes), the case stays and the banner says why.
    void refreshKeepsWhatItCannotArchive_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("archive written") << true;
        QTest::newRow("archive folder not writable") << false;
    }
    void refreshKeepsWhatItCannotArchive()
    {
        QFETCH(bool, writable);
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        const QString userFolder = addWithdrawnOrder(!writable);
        QVERIFY(!userFolder.isEmpty());
        auto* refresh = window->findChild<QAbstractButton*>(QStringLiteral("refreshFiches"));
        QVERIFY(refresh);
        const QString told = QStringLiteral("L'archive de la fiche %1 n'a pas pu être écrite : la fiche est conservée.")
                                 .arg(CloudCase);
        QMetaObject::invokeMethod(refresh, "click", Qt::QueuedConnection);
        if (writable) {
            QTRY_VERIFY_WITH_TIMEOUT(!localExists(CloudCase), 30000);
            QTRY_VERIFY(!CloudRoad::anyRunning());
            verifyArchives(1);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(bannerTexts(window->findChild<messenger*>()).contains(told), 30000);
            QTRY_VERIFY(!CloudRoad::anyRunning());
            QVERIFY(localExists(CloudCase));
            QVERIFY(buttonOf(*window, CloudCase));
            QFile::remove(userFolder);
            verifyArchives(0);
        }
    }

    // The refresh could not write a withdrawn order's archive and said so;
    // the folder writable again, the next refresh writes it and removes the
    // case: the notice goes with what it stated.
    void archiveNoticeGoesOnceTheArchiveIsWritten()
    {
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        const QString userFolder = addWithdrawnOrder(true);
        QVERIFY(!userFolder.isEmpty());
        auto* refresh = window->findChild<QAbstractButton*>(QStringLiteral("refreshFiches"));
        QVERIFY(refresh);
        auto* banner = window->findChild<messenger*>();
        const QString told = QStringLiteral("L'archive de la fiche %1 n'a pas pu être écrite : la fiche est conservée.")
                                 .arg(CloudCase);
        QMetaObject::invokeMethod(refresh, "click", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(bannerTexts(banner).contains(told), 30000);
        QTRY_VERIFY(!CloudRoad::anyRunning());
        QVERIFY(localExists(CloudCase));

        QVERIFY(QFile::remove(userFolder));
        QMetaObject::invokeMethod(refresh, "click", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(!localExists(CloudCase), 30000);
        QTRY_VERIFY(!CloudRoad::anyRunning());
        verifyArchives(1);
        QTRY_VERIFY2(!bannerTexts(banner).contains(told), qPrintable(bannerTexts(banner).join(QLatin1Char('|'))));
    }

    // A practice's finish given up while the cloud held its statement, which
    // lands once the table is free: the case's row goes, and its button with
    // it, without a new login or refresh.
    void finishLandingLateLeavesTheList()
    {
        {
            DialogAnswers atLogin;
            window = logIn();
            QVERIFY(window);
        }
        const uint id = addCaseFor(QStringLiteral("finish"));
        QCOMPARE(id, CloudCase);
        buildList();
        QPointer<fiche> editor = openEditor(id);
        QVERIFY(editor);
        DialogAnswers answers;
        CloudRoad::setDefaultDeadlineMs(2000);
        {
            CloudTableLock lock(QStringLiteral("fiche"));
            QVERIFY(lock.isLocked());
            // The finish confirmed, then told not done once its road gave up.
            answers.queueBox(QMessageBox::Ok);
            QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("butVal")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(answers.boxes.size() >= 2, 30000);
            CloudRoad::setDefaultDeadlineMs(0);
            QVERIFY(localExists(id));
            QVERIFY(buttonOf(*window, id));
        }
        // The held statement lands now and the given-up road's work ends.
        QTRY_VERIFY_WITH_TIMEOUT(!localExists(id), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(buttonOf(*window, id) == nullptr, 10000);
    }

    // The mail's document of an open case with its photos: painted while the
    // window answers, whole.
    void mailDocumentWhileTheWindowAnswers()
    {
        {
            DialogAnswers atLogin;
            window = logIn();
            QVERIFY(window);
        }
        QCOMPARE(addCaseFor(QStringLiteral("ship"), cameraPhotos()), CloudCase);
        buildList();
        QPointer<fiche> editor = openEditor(CloudCase);
        QVERIFY(editor);
        QByteArray pdf;
        GuiStallWatch stalls;
        window->askPrintForMail(&pdf, editor, true, true);
        qInfo() << "longest stall (ms):" << stalls.longest();
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        verifyArchives(0);
    }
};

QTEST_MAIN(tst_ArchivedSteps)
#include "tst_archivedsteps.moc"
