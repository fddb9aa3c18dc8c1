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
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

using namespace PeopleFixture;

// Each test stores a case, opens it in an editor and calls butValid while a poller works the send
// dialog. It then reads the databases rather than the open document, so it checks what was really
// saved. init builds the databases and identities anew, so no case is carried from one test to the
// next.
class TestFicheSendCloud : public QObject
{
    Q_OBJECT

private:
    EditorRig m_editorRig;
    CloudRig m_rig;
    // Stands at the address of the connectivity check, which init points here, so being online
    // does not depend on a real network.
    TestHttpServer m_web { TestHttpServer::Answer };
    QScopedPointer<SQL_tools> m_sql;
    std::unique_ptr<societe> m_company;
    std::unique_ptr<utilisateur> m_user;

    // A case of the practice for the laboratory LaboAlpha, both teeth given;
    // set is run on its row.
    uint storeCase(const QString& set = QString())
    {
        const QVector<int> ints = { 0, 0, 0, 3, int(OwnSociete), 0, 0, 0, int(CloudAnne), 1 };
        const QStringList strings = { QStringLiteral("Cabinet"), QStringLiteral("Dupont"), QStringLiteral("Labo"),
            QString(), QString(), QString() };
        const uint id = m_sql->addFiche(ints, strings,
            { m_editorRig.capture.storedPhotoDent(), m_editorRig.capture.storedCarteDent() }, QDateTime(),
            synth::identityAlphaMatrix() + synth::defaultCalibrationBlock());
        // The receiver, the first name and the teeth are set on the row afterwards. id_dent joins
        // the teeth as production times 100 plus reference, so 1111 is tooth 11 for both. A failed
        // insert or update gives 0, which callers verify.
        if (!id
            || !TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET idCloudSociete2 = %1, idCloudUser2 = %2, "
                                                       "prenom = 'Jean', id_dent = 1111 WHERE idFiche = %3")
                                            .arg(LaboAlpha)
                                            .arg(CloudLabo)
                                            .arg(id)))
            return 0;
        // This update runs last, so it can overrule the columns set above.
        if (!set.isEmpty()
            && !TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET %1 WHERE idFiche = %2").arg(set).arg(id)))
            return 0;
        return id;
    }

    std::unique_ptr<fiche> openCase(uint id)
    {
        auto editor = std::make_unique<fiche>(m_sql.data(), m_user.get(), m_company.get(), nullptr, nullptr);
        if (!EditorFixture::openForTest(*editor, id))
            return nullptr;
        editor->showFiche();
        // No order form for this kind: the send path alone is under test.
        editor->document().orderKind = 2;
        return editor;
    }

    // The address is kept in settings that outlast a test. init writes the working one again each
    // time, so a row that goes offline does not affect the next.
    static void setConnectivityUrl(const QUrl& url)
    {
        QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        settings.setValue(DbSettings::KeyConnectivityTestUrl, url);
    }

    // Static, so that its address is a plain function pointer the poller can call with the dialog.
    static void chooseCloudAndValidate(SendFicheDialog& dialog)
    {
        EditorFixture::chooseModeAndValidate(dialog, "butCloudCommande");
    }

    // Reads the stored row of the local database; true as first argument of adminValue would ask
    // the cloud instead.
    static QVariant column(uint id, const QString& name)
    {
        return adminValue(false, name, QStringLiteral("fiche"), QStringLiteral("WHERE idFiche = %1").arg(id));
    }

private slots:
    void initTestCase()
    {
        TestHome::setUp();
        QVERIFY(m_editorRig.start());
        QVERIFY(m_rig.start());
        QVERIFY(m_web.listen());
    }

    void init()
    {
        m_rig.applyStorageSettings();
        // The local database comes first, because setUpCloud works with the connection that
        // freshLocal puts in m_sql.
        QVERIFY(freshLocal(m_sql));
        QVERIFY(setUpCloud(*m_sql));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, m_editorRig.guides.path());
        setConnectivityUrl(m_web.url());
        m_company = std::make_unique<societe>(m_sql.data());
        // The company and user ids match those storeCase writes into its row, so the editor is
        // opened by the case's own sender.
        m_company->idCloud = OwnSociete;
        m_company->nom = QStringLiteral("Cabinet Martin");
        m_user = std::make_unique<utilisateur>(m_sql.data());
        m_user->idCloud = CloudAnne;
        m_user->nom = QStringLiteral("Martin");
    }

    void cleanup()
    {
        // Sending tasks may still use the connection, so the pool is drained first. The user and
        // company then go before the connection they were built on.
        QThreadPool::globalInstance()->waitForDone();
        m_user.reset();
        m_company.reset();
        m_sql.reset();
    }

    void sendThroughCloud()
    {
        const uint id = storeCase();
        QVERIFY(id);
        auto editor = openCase(id);
        QVERIFY(editor);

        DialogAnswers answers;
        DialogPoller<SendFicheDialog> poller;
        // Queued beforehand, because the send dialog opens and is answered within butValid.
        poller.queue(&TestFicheSendCloud::chooseCloudAndValidate);
        editor->butValid();
        QCOMPARE(poller.shown, 1);
        // The sending goes through the thread pool. Once the workers are done, the short wait runs
        // the event loop, so that what they queued for this thread is handled before the database
        // is read.
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(100);

        // The message is built even when the check passes, and first() needs a list that is not
        // empty, hence the second look at isEmpty.
        QVERIFY2(answers.boxes.isEmpty(), answers.boxes.isEmpty() ? "" : qPrintable(answers.boxes.first().text));
        QCOMPARE(column(id, QStringLiteral("avancement")).toInt(), 1);
        const uint cloudId = column(id, QStringLiteral("idCloudFiche")).toUInt();
        QVERIFY(cloudId != 0);
        QCOMPARE(adminValue(true, QStringLiteral("COUNT(*)"), QStringLiteral("fiche"),
                     QStringLiteral("WHERE idFiche = %1").arg(cloudId))
                     .toInt(),
            1);
        // Object names are made from the cloud's id of the case, not from the local one.
        QVERIFY(m_rig.server()->contains(
            BuildLabel, CloudObjectName::make(cloudId, CloudObjectName::sentSuffixes().first())));
    }

    // A laboratory that recommends the patient's age, for a case without one:
    // "Non" ends the validation before the send dialog, "Oui" goes on to it.
    void recommendedFieldsBox_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("sendDialogs");
        QTest::addColumn<int>("state");
        QTest::newRow("Non") << "Non" << 0 << 0;
        QTest::newRow("Oui") << "Oui" << 1 << 1;
        // An empty answer queues nothing: a box closed without a choice must end the validation as
        // "Non" does.
        QTest::newRow("closed") << "" << 0 << 0;
    }

    void recommendedFieldsBox()
    {
        QFETCH(QString, answer);
        QFETCH(int, sendDialogs);
        // Age and sex are both recommended, yet the box is to list the age alone. sexe_age is sex
        // times 1000 plus age, so 1000 reads as sex 1 and age 0, and 0 counts as not given.
        QVERIFY(TestDbServer::execCloud(QStringLiteral("INSERT INTO societeData (idSociete, preferences) VALUES "
                                                       "(%1, 'prefAge:recommended;prefGenre:recommended')")
                                            .arg(LaboAlpha)));
        const uint id = storeCase(QStringLiteral("sexe_age = 1000")); // a woman, age not given
        QVERIFY(id);
        auto editor = openCase(id);
        QVERIFY(editor);

        DialogAnswers answers;
        if (!answer.isEmpty())
            answers.queueBox(answer);
        DialogPoller<SendFicheDialog> poller;
        // Queued for every row, so a send dialog that wrongly opened after "Non" would be answered
        // and counted instead of blocking the test.
        poller.queue(&TestFicheSendCloud::chooseCloudAndValidate);
        QSignalSpy closed(editor.get(), &fiche::ficheClose);
        editor->butValid();
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(100);

        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Attention"));
        QCOMPARE(answers.boxes.first().text,
            QStringLiteral("Les champs suivants sont recommandés pour l'envoi de la fiche au laboratoire selectionné "
                           ":\n\t- Age du patient\nVoulez-vous tout de même envoyer la fiche ?"));
        QStringList buttons = answers.boxes.first().buttons; // in the order the platform lays them out
        buttons.sort();
        QCOMPARE(buttons, (QStringList { "Non", "Oui" }));
        QCOMPARE(poller.shown, sendDialogs);
        // One number serves both counts: the editor closes exactly when the send dialog was shown
        // and the case went out.
        QCOMPARE(closed.count(), sendDialogs);
        QTEST(column(id, QStringLiteral("avancement")).toInt(), "state");
        // The cloud starts without cases, so counting without a condition also catches a row
        // stored under an unexpected id.
        QCOMPARE(adminValue(true, QStringLiteral("COUNT(*)"), QStringLiteral("fiche"), QString()).toInt(),
            sendDialogs);
    }

    // The cloud mode refused after the send dialog: the case stays as it was
    // and its editor open, shown and enabled again.
    void cloudRefusals_data()
    {
        QTest::addColumn<uint>("userCloud");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("caseVersion");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("unselected");
        // Each row breaks one condition. The first two keep version 1.2, the one the laboratory
        // runs, so the version check cannot be what refuses them; the third puts 2.5 against that
        // 1.2, and the box names both.
        QTest::newRow("user without cloud id")
            << 0u << true << "1.2"
            << "Attention"
            << "Envoi par le Cloud impossible. Veuillez relancer l'application et vous connecter avec vos "
               "identifiants. "
            << 0;
        QTest::newRow("no connection") << CloudAnne << false << "1.2"
                                       << "Erreur de connexion"
                                       << "Connexion au service cloud impossible. Veuillez vérifier le bon "
                                          "fonctionnement de votre connexion internet."
                                       << 1;
        // The laboratory runs 1.2.
        QTest::newRow("receiver on an older version")
            << CloudAnne << true << "2.5"
            << "Envoi Cloud impossible"
            << "Envoi par le Cloud impossible: Le destinataire de votre commande utilise une version (1.2) du "
               "logiciel Kelvorante™ plus ancienne que la votre (2.5). Veuillez sélectionner un autre mode d'envoi. "
            << 1;
    }

    void cloudRefusals()
    {
        QFETCH(uint, userCloud);
        QFETCH(bool, online);
        QFETCH(QString, caseVersion);
        QFETCH(int, unselected);
        const uint id = storeCase(QStringLiteral("version = %1").arg(caseVersion));
        QVERIFY(id);
        m_user->idCloud = userCloud;
        if (!online)
            setConnectivityUrl(QUrl(QStringLiteral("http://127.0.0.1:1/"))); // refused
        auto editor = openCase(id);
        QVERIFY(editor);

        DialogAnswers answers;
        DialogPoller<SendFicheDialog> poller;
        poller.queue(&TestFicheSendCloud::chooseCloudAndValidate);
        QSignalSpy closed(editor.get(), &fiche::ficheClose);
        QSignalSpy inactive(editor.get(), &fiche::setUiInactive);
        QSignalSpy active(editor.get(), &fiche::setUiActive);
        QSignalSpy unselect(editor.get(), &fiche::FicheUIunselectAll);
        editor->butValid();
        QCOMPARE(poller.shown, 1);
        QThreadPool::globalInstance()->waitForDone();

        QCOMPARE(answers.boxes.size(), 1);
        QTEST(answers.boxes.first().title, "title");
        QTEST(answers.boxes.first().text, "text");
        QCOMPARE(answers.boxes.first().buttons, QStringList { "OK" });
        QCOMPARE(closed.count(), 0);
        QVERIFY(editor->isVisible());
        QVERIFY(editor->isEnabled());
        // Every deactivation has to be undone, however many there were, or a refusal would leave
        // the interface disabled.
        QCOMPARE(active.count(), inactive.count());
        QCOMPARE(unselect.count(), unselected);
        // Neither the state nor a cloud id may be written by a refusal, so the case can still be
        // sent another way.
        QCOMPARE(column(id, QStringLiteral("avancement")).toInt(), 0);
        QCOMPARE(column(id, QStringLiteral("idCloudFiche")).toUInt(), 0u);
        QCOMPARE(adminValue(true, QStringLiteral("COUNT(*)"), QStringLiteral("fiche"), QString()).toInt(), 0);
    }
};

QTEST_MAIN(TestFicheSendCloud)
#include "tst_fichesendcloud.moc"
