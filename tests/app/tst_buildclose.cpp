// The program asked to end (a termination signal, the window's close button)
// in the real main window of a laboratory while it builds a page of its case
// list: a page of cases in preparation, whose build lets events run at each
// one, and the same page after an order past its realisation deadline, whose
// archive is painted inside the build. The close is put off until the build
// has returned, then served: the program ends with exit code 0 and nothing
// the build uses is freed under it.

#include "app/signalcloser.h"
#include "tests/app/labfixture.h"
#include "tests/support/testphoto.h"

#include <QDirIterator>
#include <QtTest>

#include <csignal>
#include <functional>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;

namespace
{
constexpr int UnsentCases = 30;
constexpr uint LateOrder = 7;

bool anyFileEndingWith(const QString& folder, const QString& ending)
{
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        if (files.next().endsWith(ending))
            return true;
    return false;
}
} // namespace

class tst_BuildClose : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0;

private slots:
    void initTestCase() { QVERIFY(servers.start()); }
    void init() { QVERIFY(servers.reset(&lab)); }
    void cleanup()
    {
        closeWindow(window);
        // A close ends the application's event loops, and every local loop
        // would end at once until one runs again: one runs for the next test.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    // Rows: how the program is asked to end, and whether the page starts
    // with an order whose archive is painted by the build (the ask then
    // comes while that archive is painted, else before the build's first
    // pass of events).
    void endDuringTheListBuild_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("duringArchive");
        for (const char* how : { "SIGTERM", "close" }) {
            QTest::addRow("page of unsent cases, %s", how) << QString::fromLatin1(how) << false;
            QTest::addRow("deadlines' archive in the build, %s", how) << QString::fromLatin1(how) << true;
        }
    }
    void endDuringTheListBuild()
    {
        QFETCH(QString, how);
        QFETCH(bool, duringArchive);
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        if (duringArchive) {
            // Taken by the user and past its realisation deadline: validated
            // and archived by the build. The most recent change: listed first.
            const QByteArray stored = qCompress(cameraPhoto());
            Exchanged order;
            order.idCloud = LateOrder;
            order.idFiche = LateOrder;
            order.days = 30;
            order.user2 = UserCloud;
            order.local = { { "contexte1", stored }, { "contexte2", stored } };
            QVERIFY(addExchanged(lab, order) == LateOrder);
        }
        for (int i = 0; i < UnsentCases; ++i)
            QVERIFY(addCase({ { "nom", QStringLiteral("Patient %1").arg(i) } }) != 0);
        SignalCloser closer;
        QVERIFY(closer.isActive());
        closer.setWindow(window.get());
        const auto ask = [&] {
            if (how == QLatin1String("SIGTERM"))
                QCOMPARE(::raise(SIGTERM), 0);
            else
                QMetaObject::invokeMethod(window.get(), "close", Qt::QueuedConnection);
        };
        bool asked = false;
        QTimer archiveWatch;
        if (duringArchive) {
            const QString folder = servers.archive.path();
            QObject::connect(&archiveWatch, &QTimer::timeout, [&, folder] {
                if (!asked && anyFileEndingWith(folder, QStringLiteral(".part"))) {
                    asked = true;
                    ask();
                }
            });
            archiveWatch.start(5);
        } else {
            asked = true;
            ask();
        }

        rebuildCaseList(window.get());
        archiveWatch.stop();
        QVERIFY(asked);
        // The build has returned whole: the close was not served inside it.
        QVERIFY(!window->isStopped());
        QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), 20000);
        QCOMPARE(window->exitCode(), 0);
    }
};

QTEST_MAIN(tst_BuildClose)
#include "tst_buildclose.moc"
