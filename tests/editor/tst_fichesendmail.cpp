// The validation button in mail mode against the loopback mail server: the
// case is validated only once the server accepted the order mail.
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/testdbserver.h"
#include "tests/support/testhome.h"
#include "tests/support/testsmtpserver.h"
#include "tools/synthetic/synthetic.h"

#include "core/config.h"
#include "dispatch/smtp.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

using namespace PeopleFixture;

// Drives the editor's validation button in mail mode and compares what the loopback server
// received with what the case row then holds. The rig and the server start once; before each data
// row, init renews the databases, empties the server and builds a user whose mail settings point
// at it. The test then stores a case, answers the editor's print request with a prepared PDF, lets
// the poller choose mail in the dialog, and waits for the worker before it reads the row, the
// boxes and the messages.
class TestFicheSendMail : public QObject
{
    Q_OBJECT

private:
    EditorRig m_rig;
    TestSmtpServer m_smtp;
    // The company and the user are built on this object's raw pointer, so it has to outlive both.
    QScopedPointer<SQL_tools> m_sql;
    std::unique_ptr<societe> m_company;
    std::unique_ptr<utilisateur> m_user;

    // A case for the manual contact 7 whose address is labMail.
    uint storeCase(const QString& labMail)
    {
        TestDbServer::execLocal(QStringLiteral(
            "INSERT INTO contact (IdContact, IdUser, contactIdCloud, contactName, contactCplName, adresse, "
            "contactZip, contactCity, contactPhone, email, contactDateLastUse) VALUES (7, 3, 0, 'Labo Manuel', '', "
            "'', '38000', 'Grenoble', '', '%1', '2024-01-01 00:00:00')")
                                    .arg(labMail));
        const QVector<int> ints = { 0, 0, 0, 3, int(OwnSociete), 0, 0, 0, int(CloudAnne), 1 };
        const QStringList strings = { QStringLiteral("Cabinet"), QStringLiteral("Dupont"),
            QStringLiteral("Labo Manuel"), QString(), QString(), QString() };
        // An id of 0 means nothing was stored: the update below is then skipped and the caller's
        // QVERIFY(id) stops the test.
        const uint id
            = m_sql->addFiche(ints, strings, { m_rig.capture.storedPhotoDent(), m_rig.capture.storedCarteDent() },
                QDateTime(), synth::identityAlphaMatrix() + synth::defaultCalibrationBlock());
        // The receiver is a manual contact when idCloudSociete2 is 0; idCloudUser2 then holds the
        // local IdContact, here the 7 inserted above.
        if (id)
            TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET idCloudSociete2 = 0, idCloudUser2 = 7, prenom = "
                                                   "'Jean', id_dent = 1111 WHERE idFiche = %1")
                                        .arg(id));
        return id;
    }

    static QVariant column(uint id, const QString& name)
    {
        return adminValue(false, name, QStringLiteral("fiche"), QStringLiteral("WHERE idFiche = %1").arg(id));
    }

private slots:
    void initTestCase()
    {
        TestHome::setUp();
        QVERIFY(m_rig.start());
        QVERIFY2(m_smtp.start(), qPrintable(m_smtp.errorString()));
    }

    void init()
    {
        QVERIFY(freshLocal(m_sql));
        QVERIFY(setUpCloud(*m_sql));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, m_rig.guides.path());
        // The CA file and the port belong to the running server, so these settings can only be
        // made after initTestCase has started it.
        KvConfig::set(KvConfig::Key::SmtpCaFile, m_smtp.caFile());
        KvConfig::set(KvConfig::Key::SmtpPort, m_smtp.tlsPort());
        m_smtp.clear();
        m_company = std::make_unique<societe>(m_sql.data());
        m_company->idCloud = OwnSociete;
        m_company->nom = QStringLiteral("Cabinet Martin");
        m_user = std::make_unique<utilisateur>(m_sql.data());
        m_user->idCloud = CloudAnne;
        m_user->nom = QStringLiteral("Martin");
        m_user->prenom = QStringLiteral("Anne");
        m_user->mail = TestSmtpServer::User;
        m_user->mailMdp = TestSmtpServer::Password;
        m_user->mailServer = QStringLiteral("127.0.0.1");
        m_user->mailType = 1;
    }

    void cleanup()
    {
        // A failed check leaves the test function early, possibly with a mail still on its worker.
        // Waiting here keeps the user and the database alive until that worker has ended.
        QThreadPool::globalInstance()->waitForDone();
        // The user and the company go before the database object whose pointer they were given.
        m_user.reset();
        m_company.reset();
        m_sql.reset();
    }

    void sendByMail_data()
    {
        QTest::addColumn<QString>("labMail");
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("boxes");
        const QByteArray pdf("%PDF-1.4 bon de commande");
        QTest::newRow("accepted") << "labo@lab.example" << pdf << 4 << 1 << 0;
        QTest::newRow("refused at RCPT") << TestSmtpServer::RefusedRecipient << pdf << 0 << 0 << 0;
        // Without a PDF the editor stops before it makes a mail client and tells the user in one
        // box. The refused recipient, by contrast, gets as far as the server and shows no box.
        QTest::newRow("empty order PDF") << "labo@lab.example" << QByteArray() << 0 << 0 << 1;
    }

    void sendByMail()
    {
        QFETCH(QString, labMail);
        QFETCH(QByteArray, pdf);
        const uint id = storeCase(labMail);
        QVERIFY(id);
        auto editor = std::make_unique<fiche>(m_sql.data(), m_user.get(), m_company.get(), nullptr, nullptr);
        QVERIFY(EditorFixture::openForTest(*editor, id));
        editor->showFiche();
        // No order form for this kind: the send path alone is under test.
        editor->document().orderKind = 2;
        // The connection must be direct: the receiver fills the byte array through the pointer,
        // and the value has to be there when the signal returns to the editor.
        connect(
            editor.get(), &fiche::askPrintForMail, this, [pdf](QByteArray* out, fiche*, bool, bool) { *out = pdf; },
            Qt::DirectConnection);

        DialogAnswers answers;
        DialogPoller<SendFicheDialog> poller;
        poller.queue([](SendFicheDialog& dialog) { EditorFixture::chooseModeAndValidate(dialog, "butMailCommande"); });
        // The sent state comes from the mail client, handed out before its send.
        int clients = 0;
        QList<QPair<uint, int>> states;
        connect(editor.get(), &fiche::orderMailStarting, this, [&](Smtp* client) {
            ++clients;
            connect(client, &Smtp::FicheUIsetAvancementShunt, this,
                [&](uint idFiche, int avancement) { states.append({ idFiche, avancement }); });
        });
        editor->butValid();
        QCOMPARE(poller.shown, 1);
        // The mail goes on a worker; its result reaches the row queued.
        QThreadPool::globalInstance()->waitForDone();
        // waitForDone blocks without running events, so signals queued by the worker are still
        // pending after it. The event loop has to run for them to reach the row and the list of
        // states.
        QTest::qWait(100);

        QTEST(column(id, QStringLiteral("avancement")).toInt(), "state");
        QTEST(int(answers.boxes.size()), "boxes");
        const QList<TestSmtpServer::Message> messages = m_smtp.messages();
        QTEST(int(messages.size()), "sent");
        QFETCH(int, sent);
        // One client is expected for the refused recipient too, since the refusal is the server's
        // answer to a mail already under way.
        QCOMPARE(clients, pdf.isEmpty() ? 0 : 1);
        QList<QPair<uint, int>> expected;
        if (sent)
            expected.append({ id, 4 });
        QCOMPARE(states, expected);
        if (sent) {
            QCOMPARE(messages.first().rcptTos, QStringList { labMail });
            QCOMPARE(messages.first().authUser, TestSmtpServer::User);
            // The PDF is 24 bytes, which makes 32 base64 characters without padding. That fits on
            // one line of the mail body, so the search is not broken by line wrapping.
            QVERIFY(messages.first().raw.contains(pdf.toBase64()));
        }
    }
};

QTEST_MAIN(TestFicheSendMail)
#include "tst_fichesendmail.moc"
