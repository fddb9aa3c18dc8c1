/*
 * Starts the main window twice against a test server, with one outdated guide on disk and one
 * guide that exists only in the cloud. The first start must announce one addition and one update,
 * the second nothing. Both passes share the folder, the server data and the user, so the second
 * depends on what the first left on disk.
 */
#include "tests/app/mainwindowfixture.h"
#include "tests/cloud/cloudfixture.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QDir>
#include <QTemporaryDir>

using namespace MainWindowFixture;

// The start-up brings the guide files up to date with the cloud and says so
// in the banner, once.
class tst_StartupGuides : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpServer()); }

    void bannerAfterUpdateThenNothing()
    {
        QVERIFY(resetServer());
        QVERIFY(addCompany(true));
        const uint user = addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr."));
        QVERIFY(user != 0);

        QTemporaryDir base;
        const QString folder = QDir(base.path()).filePath(QStringLiteral("shade_data"));
        QVERIFY(QDir().mkpath(folder));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, base.path());
        synth::Guide local = synth::generalGuide();
        local.date = QDate(2021, 1, 10);
        QVERIFY(local.write(QDir(folder).filePath(QStringLiteral("general.shade_NORVA"))));
        // Copied after the local date is set, so only the date differs: 2 March against 10 January
        // makes it an update, while the bleaching guide, with no local file, counts as added.
        synth::Guide newer = local;
        newer.date = QDate(2021, 3, 2);
        synth::Guide unknown = synth::bleachingGuide();
        unknown.date = QDate(2021, 4, 1);
        QVERIFY(CloudFixture::addCloudShadeGuides({ &newer, &unknown }));

        for (int start = 1; start <= 2; ++start) {
            std::unique_ptr<Orvel_Tane> window = startWindow();
            QVERIFY(window);
            QVERIFY(clickUser(*window, user));
            // No event loop runs here, so deleteLater() objects would linger and findChildren()
            // could still count them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QStringList notices;
            for (ScrollText* t :
                window->findChild<messenger*>()->findChildren<ScrollText*>(QStringLiteral("majTeintier")))
                notices << t->property("text").toString();
            // Grabbed before the comparisons, which leave the function on failure, so a failing
            // start still yields its image.
            const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
            if (!grab.isEmpty())
                window->grab().save(QDir(grab).filePath(QStringLiteral("startup-guides-%1.png").arg(start)));
            if (start == 1) {
                QCOMPARE(notices.size(), 1);
                QCOMPARE(notices.first(),
                    QStringLiteral("Gestion des teintiers :\n1 teintier(s) ajouté(s); 1 teintier(s) mis à jour;  Les "
                                   "modifications seront effectives au prochain redémarage du logiciel."));
            } else {
                QCOMPARE(notices, QStringList());
            }
        }
        // One updated plus one added: an update saved beside the old file would give 3.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    }
};

QTEST_MAIN(tst_StartupGuides)
#include "tst_startupguides.moc"
