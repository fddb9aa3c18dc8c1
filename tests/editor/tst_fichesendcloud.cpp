// The validation button in cloud mode against the test cloud: the case row on
// the cloud, its objects in the object store and the local case in state 1.
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/cloud/cloudrig.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/testdbserver.h"
#include "tests/support/testhome.h"
#include "tests/support/testhttpserver.h"
#include "tools/synthetic/synthetic.h"

#include "cloudstorage/cloud_object_name.h"
#include "core/config.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "store/dbsettings.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"

#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

using namespace PeopleFixture;

class TestFicheSendCloud : public QObject
{
    Q_OBJECT

private:
    EditorRig m_editorRig;
    CloudRig m_rig;
    TestHttpServer m_web { TestHttpServer::Answer };
    QScopedPointer<SQL_tools> m_sql;

private slots:
    void initTestCase()
    {
        TestHome::setUp();
        QVERIFY(m_editorRig.start());
        QVERIFY(m_rig.start());
        QVERIFY(m_web.listen());
    }

    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        m_sql.reset();
    }

    void sendThroughCloud()
    {
        m_rig.applyStorageSettings();
        QVERIFY(freshLocal(m_sql));
        QVERIFY(setUpCloud(*m_sql));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, m_editorRig.guides.path());
        {
            QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
            settings.setValue(DbSettings::KeyConnectivityTestUrl, m_web.url());
        }
        societe company(m_sql.data());
        company.idCloud = OwnSociete;
        company.nom = QStringLiteral("Cabinet Martin");
        utilisateur user(m_sql.data());
        user.idCloud = CloudAnne;
        user.nom = QStringLiteral("Martin");

        const QVector<int> ints = { 0, 0, 0, 3, int(OwnSociete), 0, 0, 0, int(CloudAnne), 1 };
        const QStringList strings = { QStringLiteral("Cabinet"), QStringLiteral("Dupont"), QStringLiteral("Labo"),
            QString(), QString(), QString() };
        const uint id = m_sql->addFiche(ints, strings,
            { m_editorRig.capture.storedPhotoDent(), m_editorRig.capture.storedCarteDent() }, QDateTime(),
            synth::identityAlphaMatrix() + synth::defaultCalibrationBlock());
        QVERIFY(id);
        QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET idCloudSociete2 = %1, idCloudUser2 = %2, "
                                                       "prenom = 'Jean', id_dent = 1111 WHERE idFiche = %3")
                                            .arg(LaboAlpha)
                                            .arg(CloudLabo)
                                            .arg(id)));

        fiche editor(m_sql.data(), &user, &company, nullptr, nullptr);
        QVERIFY(EditorFixture::openForTest(editor, id));
        editor.showFiche();
        editor.document().orderKind = 2;

        DialogAnswers answers;
        DialogPoller<SendFicheDialog> poller;
        poller.queue([](SendFicheDialog& dialog) {
            auto* cloud = dialog.findChild<QToolButton*>(QStringLiteral("butCloudCommande"));
            QVERIFY(cloud->isEnabled());
            cloud->click();
            dialog.findChild<QPushButton*>(QStringLiteral("butValid"))->click();
        });
        editor.butValid();
        QCOMPARE(poller.shown, 1);
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(100);

        QVERIFY2(answers.boxes.isEmpty(), answers.boxes.isEmpty() ? "" : qPrintable(answers.boxes.first().text));
        const QString where = QStringLiteral("WHERE idFiche = %1").arg(id);
        QCOMPARE(adminValue(false, QStringLiteral("avancement"), QStringLiteral("fiche"), where).toInt(), 1);
        const uint cloudId = adminValue(false, QStringLiteral("idCloudFiche"), QStringLiteral("fiche"), where).toUInt();
        QVERIFY(cloudId != 0);
        QCOMPARE(adminValue(true, QStringLiteral("COUNT(*)"), QStringLiteral("fiche"),
                     QStringLiteral("WHERE idFiche = %1").arg(cloudId))
                     .toInt(),
            1);
        QVERIFY(m_rig.server()->contains(
            BuildLabel, CloudObjectName::make(cloudId, CloudObjectName::sentSuffixes().first())));
    }
};

QTEST_MAIN(TestFicheSendCloud)
#include "tst_fichesendcloud.moc"
