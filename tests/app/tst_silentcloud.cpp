// The main window against a cloud database that takes connections and never
// answers while the connectivity test's web address answers: every road that
// calls the cloud (the refresh button, the settings dialog's opening and
// saving) takes its offline road at once and says so; the cloud back, the
// next refresh takes its cases and withdraws the notice.

#include "casesfixture.h"
#include "cloudstorage/cloud_object_name.h"
#include "core/constants.h"
#include "mainwindowfixture.h"
#include "settings/preferencesrecord.h"
#include "settings/ui/parametresdialog.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/bannertexts.h"
#include "tests/support/cloudrelay.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testhttpserver.h"
#include "widgets/messenger.h"

#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
const QString OfflineNotice = QStringLiteral("Le cloud n'a pas pu être joint : les fiches affichées sont celles de "
                                             "cet ordinateur. Il sera de nouveau essayé à la prochaine actualisation.");
} // namespace

class tst_SilentCloud : public QObject
{
    Q_OBJECT
private:
    CloudRig rig;
    TestHttpServer site;
    std::unique_ptr<CloudRelay> relay;
    std::unique_ptr<Orvel_Tane> window;

    // A case sent to the company by a laboratory, not yet taken: the refresh
    // fetches it. With pictures, its pictures are in the store.
    void seedReceivedCase(uint idCloudFiche, bool pictures)
    {
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO fiche (idFicheCloud, idFiche, send, idUser, idCloudUser1, idCloudSociete, "
                           "idCloudSociete2, idCloudUser2, avancement, version, note_realisation, nom, prenom, "
                           "nom_societe1, nom_societe2, date_modif, date_creation) VALUES (%1, 1, 0, 1, 78, 77, %2, 0, "
                           "1, 1.2, '', 'Reçu', 'Léa', 'Labo', '', UTC_TIMESTAMP(), '2021-02-01 09:30:00')")
                .arg(idCloudFiche)
                .arg(companyCloudId())));
        if (pictures)
            putPictures(idCloudFiche);
    }
    void putPictures(uint idCloudFiche)
    {
        for (const QString& s : CloudObjectName::sentSuffixes())
            rig.server()->putObject(
                BuildLabel, CloudObjectName::make(idCloudFiche, s), QByteArray(64, 'x') + s.toLatin1());
    }
    static int localCopies(uint idCloudFiche)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idCloudFiche = %1").arg(idCloudFiche)).toInt();
    }
    QStringList banner() const { return bannerTexts(window->findChild<messenger*>()); }
    QAbstractButton* button(const char* name) const
    {
        return window->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    // The bar's text read 300 ms after the start, while the road waits.
    void readBarSoon(QString* text)
    {
        QTimer::singleShot(300, window.get(), [this, text] {
            auto* bar = window->findChild<QProgressBar*>(QStringLiteral("loadingBar"));
            if (bar && bar->isVisible())
                *text = bar->format();
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(rig.start());
        QVERIFY(site.listen());
        site.addRoute(QStringLiteral("/"), 200, "ok", "text/plain");
    }
    void init()
    {
        QVERIFY(setUpCompany(true));
        rig.applyStorageSettings();
        relay = std::make_unique<CloudRelay>(quint16(TestDbServer::port()));
        KvConfig::set(KvConfig::Key::CloudPort, relay->port());
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, site.url());
    }
    void cleanup()
    {
        // The poller's calls end before the window's thread is waited for.
        if (relay)
            relay->setSilent(false);
        closeWindow(window);
        relay.reset();
    }

    // The refresh button with the cloud's database silent: the window answers,
    // the bar says what it waits for, the list is this computer's with the
    // notice; the cloud back, the next refresh fetches the case and
    // withdraws the notice.
    void refreshButtonWithSilentCloud()
    {
        window = logIn();
        QVERIFY(window);
        QCOMPARE(banner().count(OfflineNotice), 0);
        seedReceivedCase(41, true);
        relay->setSilent(true);

        QString barText;
        readBarSoon(&barText);
        GuiStallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(button("refreshFiches"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(banner().count(OfflineNotice), 1, 20000);
        const qint64 told = clock.elapsed();
        QTest::qWait(300);
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        QVERIFY2(told < Orvel_Tane::DefaultStartupCloudDeadlineMs + 3000, qPrintable(QString::number(told)));
        QCOMPARE(barText, QStringLiteral("Connexion au cloud…"));
        QVERIFY(relay->silentConnections() > 0);
        QCOMPARE(localCopies(41), 0);
        QVERIFY(window->isEnabled());
        const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
        if (!grab.isEmpty())
            window->grab().save(grab + QStringLiteral("/refreshWithSilentCloud.png"));

        relay->setSilent(false);
        QTest::mouseClick(button("refreshFiches"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(localCopies(41), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(banner().count(OfflineNotice), 0, 20000);
    }

    // Rows: what the settings dialog's Valider changes.
    void settingsWithSilentCloud_data()
    {
        QTest::addColumn<bool>("localPreferences");
        QTest::newRow("preferences kept here") << true;
        QTest::newRow("no preferences here yet") << false;
    }

    // The settings dialog opened and saved while the cloud's database is
    // silent: it opens at once, Valider keeps every change here and says
    // which ones could not reach the cloud.
    void settingsWithSilentCloud()
    {
        QFETCH(bool, localPreferences);
        window = logIn();
        QVERIFY(window);
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM societeData")));
        if (localPreferences)
            QVERIFY(TestDbServer::execLocal(
                QStringLiteral("INSERT INTO societeData (idSociete, preferences) VALUES (%1, %2)")
                    .arg(companyCloudId())
                    .arg(quoted(PreferencesRecord().toText()))));
        relay->setSilent(true);

        qint64 opened = -1;
        QElapsedTimer clock;
        bool saved = false;
        QPointer<ParametresDialog> dialog;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<ParametresDialog*>(top);
                if (!d || !d->isVisible() || d->property("kvSeen").toBool())
                    continue;
                d->setProperty("kvSeen", true);
                dialog = d;
                opened = clock.elapsed();
                d->findChild<QLineEdit*>(QStringLiteral("usereditprenom"))->setText(QStringLiteral("Pierre"));
                // From the dialog's own loop, as a click comes.
                QMetaObject::invokeMethod(
                    d,
                    [d, &saved] {
                        QMetaObject::invokeMethod(d, "on_butValider_clicked");
                        saved = !d->isVisible();
                        // Left open by a refused save: closed, so that the test goes on.
                        if (!saved)
                            d->reject();
                    },
                    Qt::QueuedConnection);
            }
        });
        poll.start(10);
        DialogAnswers answers;
        GuiStallWatch stalls;
        clock.start();
        QMetaObject::invokeMethod(window.get(), "on_parametreBut_released", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(dialog && !dialog->isVisible(), 60000);
        QVERIFY(saved);
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        QVERIFY2(opened < Orvel_Tane::DefaultStartupCloudDeadlineMs + 3000, qPrintable(QString::number(opened)));
        QCOMPARE(value(QStringLiteral("SELECT prenom FROM utilisateur WHERE idUtilisateur = 1")).toString(),
            QStringLiteral("Pierre"));
        // Preferences that could not be read are not saved: their defaults
        // would later go over the cloud's real ones.
        QCOMPARE(!value(QStringLiteral("SELECT preferences FROM societeData")).toString().isEmpty(), localPreferences);
        QCOMPARE(answers.boxes.size(), 1);
        const QString told = answers.boxes.first().text;
        for (const char* change : { "les données utilisateur", "les données société", "les préférences" })
            QVERIFY2(told.contains(QString::fromUtf8(change)), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("enregistrées sur cet ordinateur")), qPrintable(told));
    }

    // A received cloud case whose pictures are not in the store: the refresh
    // leaves it on the cloud and the banner says so; once its pictures are
    // there, the next refresh takes it and the notice goes.
    void caseLeftOutIsTold()
    {
        seedReceivedCase(42, false);
        window = logIn();
        QVERIFY(window);
        QCOMPARE(localCopies(42), 0);
        QTRY_COMPARE_WITH_TIMEOUT(banner().count(OneCaseLeftOutNotice), 1, 20000);
        QCOMPARE(banner().count(OfflineNotice), 0);

        putPictures(42);
        QTest::mouseClick(button("refreshFiches"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(localCopies(42), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(banner().count(OneCaseLeftOutNotice), 0, 20000);
    }
};

QTEST_MAIN(tst_SilentCloud)
#include "tst_silentcloud.moc"
