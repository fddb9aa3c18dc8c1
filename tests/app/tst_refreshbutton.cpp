// The main window's refresh button: with the cloud reachable it runs the cloud
// refresh for the logged-in user and company; without it the case list is
// still rebuilt. The poller's count is painted on the button.

#include "casesfixture.h"
#include "cloudstorage/cloud_object_name.h"
#include "core/constants.h"
#include "mainwindowfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/testhttpserver.h"

using namespace MainWindowFixture;
using namespace CasesFixture;

// Drives a real main window against a test database and a cloud rig. The servers start once, while
// the company and storage settings are set again before each test, and a test logs in only after
// that. The refresh test seeds one case at two different states, so the local row shows which side
// won. The badge test needs no case and compares rendered icons.
class tst_RefreshButton : public QObject
{
    Q_OBJECT
private:
    CloudRig rig;
    TestHttpServer site;
    // Declared after the rig and the site, so it is destroyed before them.
    std::unique_ptr<Orvel_Tane> window;
    uint idCase = 0;

    // A case of the user, sent and shipped by the laboratory on the cloud.
    void seedShippedCase()
    {
        const uint company = companyCloudId();
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO fiche (idFicheCloud, idFiche, send, idUser, idCloudUser1, idCloudSociete, "
                           "idCloudSociete2, idCloudUser2, avancement, version, note_realisation, nom, prenom, "
                           "nom_societe2, date_modif, date_creation) VALUES (1, 1, 1, 1, %1, %2, 77, 78, 2, 1.2, '', "
                           "'Alpha', 'Léa', 'Labo', UTC_TIMESTAMP(), '2021-02-01 09:30:00')")
                .arg(UserCloud)
                .arg(company)));
        // Each object ends with its own suffix, so no two have the same bytes.
        for (const QString& s : CloudObjectName::allSuffixes())
            rig.server()->putObject(BuildLabel, CloudObjectName::make(1, s), QByteArray(64, 'x') + s.toLatin1());
        // The local copy stays at avancement 1 while the cloud row above has 2; idCloudFiche 1
        // ties the two together.
        idCase = addCase({ { "nom", "Alpha" }, { "idCloudFiche", 1 }, { "avancement", 1 }, { "send", 1 },
            { "idCloudUser1", UserCloud }, { "idCloudSociete2", 77 }, { "idCloudUser2", 78 } });
        QVERIFY(idCase);
    }

    QPushButton* refreshButton() { return window->findChild<QPushButton*>(QStringLiteral("refreshFiches")); }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(rig.start());
        QVERIFY(site.listen());
    }
    void init()
    {
        QVERIFY(setUpCompany(true));
        rig.applyStorageSettings();
    }
    // Qt Test calls this after a failed check too, so closing does not depend on a test reaching
    // its end.
    void cleanup() { closeWindow(window); }

    void refreshTakesShippedState_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("avancement");
        QTest::newRow("cloud reachable") << true << 2;
        QTest::newRow("no internet") << false << 1;
    }
    void refreshTakesShippedState()
    {
        QFETCH(bool, reachable);
        QFETCH(int, avancement);
        // Only the probed address differs between the rows: the rig keeps running even for "no
        // internet", where avancement must stay 1.
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, reachable ? site.url() : TestHttpServer::refusedUrl());
        seedShippedCase();
        window = logIn();
        QVERIFY(window);
        auto* search = window->findChild<QLineEdit*>(QStringLiteral("searchCours"));
        QVERIFY(search);
        // Without text typed here, the check for an empty search field below could pass with
        // nothing having cleared it.
        search->setText(QStringLiteral("Alp"));
        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        // Read with no wait, so the local row must be up to date once the click returns.
        QCOMPARE(
            value(QStringLiteral("SELECT avancement FROM fiche WHERE idFiche = %1").arg(idCase)).toInt(), avancement);
        QVERIFY(search->text().isEmpty());
        QVERIFY(window->isEnabled());
    }

    void badgeShowsCount()
    {
        window = logIn();
        QVERIFY(window);
        // The direct connection runs the slot before the call returns, so the next line already
        // sees the new icon.
        QMetaObject::invokeMethod(window.get(), "setIconFicheOnCloud", Qt::DirectConnection, Q_ARG(int, 0));
        const QImage plain = refreshButton()->icon().pixmap(64, 64).toImage();
        QMetaObject::invokeMethod(window.get(), "setIconFicheOnCloud", Qt::DirectConnection, Q_ARG(int, 3));
        const QImage three = refreshButton()->icon().pixmap(64, 64).toImage();
        QVERIFY(plain != three);
        // Going from 3 back to 0 must give the first image pixel for pixel, with no trace of the
        // count left.
        QMetaObject::invokeMethod(window.get(), "setIconFicheOnCloud", Qt::DirectConnection, Q_ARG(int, 0));
        QCOMPARE(refreshButton()->icon().pixmap(64, 64).toImage(), plain);
    }
};

QTEST_MAIN(tst_RefreshButton)
#include "tst_refreshbutton.moc"
