// The ship and the finish asked from a case's editor in the real main window
// of a laboratory while the local database holds the writes to its case
// table (another session's read lock, as a long statement or a backup holds
// it; the local statements have no time-out): the window answers all along,
// and once the table is free the step is done whole, its archive written
// once, the case gone from here and the cloud's row as the step writes it.
#include "core/constants.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/ui/fiche.h"
#include "tests/app/archivefixture.h"
#include "tests/app/labfixture.h"
#include "tests/app/localwritehold.h"
#include "tests/dispatch/pdfreader.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/guistallwatch.h"
#include "widgets/qcalendarnorva.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QToolButton>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;

namespace
{
constexpr uint CloudCase = 5;
} // namespace

class tst_HeldLocalWrite : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0;
    // Not the case's date before the ship, nor today's.
    const QDate shipDay = QDate::currentDate().addDays(3);

    // The laboratory's case taken by its user (ship), or the laboratory's
    // own order shipped back (finish).
    uint addCaseFor(const QString& road)
    {
        Exchanged c;
        c.idCloud = CloudCase;
        c.idFiche = CloudCase;
        c.days = 1;
        if (road == QLatin1String("ship")) {
            c.user2 = UserCloud;
        } else {
            c.ownSent = true;
            c.avancement = 2;
            c.user2 = 78;
        }
        return addExchanged(lab, c);
    }

private slots:
    void initTestCase() { QVERIFY(servers.start()); }
    void init() { QVERIFY(servers.reset(&lab)); }
    void cleanup() { closeWindow(window); }

    void stepWhileLocalWritesHeld_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("ship") << "ship";
        QTest::newRow("finish") << "finish";
    }
    void stepWhileLocalWritesHeld()
    {
        QFETCH(QString, road);
        {
            DialogAnswers atLogin;
            window = logIn();
            QVERIFY(window);
        }
        QCOMPARE(addCaseFor(road), CloudCase);
        rebuildCaseList(window.get());
        QPointer<fiche> editor = ArchiveFixture::openEditor(*window, CloudCase);
        QVERIFY(editor);
        QTRY_VERIFY(editor->ficheLoaded);
        DialogAnswers answers;
        qint64 stall = -1;
        bool waited = false;
        {
            LocalWriteHold hold;
            QVERIFY(hold.isLocked());
            GuiStallWatch stalls;
            // The ship's date chosen in its dialog; the finish's question answered.
            DialogPoller<ShipDateDialog> shipDates;
            shipDates.queue([this](ShipDateDialog& dialog) {
                dialog.calendar->setSelectedDate(shipDay);
                dialog.accept();
            });
            const int asked = road == QLatin1String("finish") ? 1 : 0;
            if (asked)
                answers.queueBox(QMessageBox::Ok);
            QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("butVal")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(answers.boxes.size() > asked || !localExists(CloudCase), 60000);
            QTRY_VERIFY(!window->transfersRunning().contains(CloudCase));
            stall = stalls.longest();
            qInfo() << "longest stall (ms):" << stall << "measured:" << stalls.measured();
            waited = hold.writeWaited();
        }
        QVERIFY2(waited, "no write of the step met the held table");
        QVERIFY2(stall >= 0 && stall < GuiStallWatch::BoundMs, qPrintable(QString::number(stall)));
        // Done whole once the table was free: told nothing but the finish's
        // question, the case gone, one archive, the cloud as the step writes it.
        QCOMPARE(boxLines(answers).size(), road == QLatin1String("finish") ? 1 : 0);
        QTRY_VERIFY(!localExists(CloudCase));
        ArchiveFixture::verifyArchives(servers.archive.path(), 1);
        if (road == QLatin1String("ship")) {
            QCOMPARE(cloudValue(QStringLiteral("avancement"), CloudCase).toInt(), 2);
            QCOMPARE(cloudValue(QStringLiteral("dateDeliver"), CloudCase).toDate(), shipDay);
            // The archive states the date the ship was given.
            const QStringList archives
                = ArchiveFixture::filesEndingWith(servers.archive.path(), QStringLiteral(".pdf"));
            QCOMPARE(archives.size(), 1);
            const QString told = QDateTime(shipDay, QTime(0, 0), Qt::UTC).toLocalTime().toString(DateFormat);
            QVERIFY2(PdfReader::text(archives.first()).contains(told), qPrintable(told));
        } else {
            QCOMPARE(cloudValue(QStringLiteral("COUNT(*)"), CloudCase).toInt(), 0);
        }
    }
};

QTEST_MAIN(tst_HeldLocalWrite)
#include "tst_heldlocalwrite.moc"
