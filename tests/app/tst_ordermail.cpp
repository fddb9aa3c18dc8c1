// An order sent by mail from the real main window to the loopback mail
// server: the editor closes as soon as the send starts, and the case button
// takes the validated look once the server has accepted the mail.

#include "dispatch/ui/sendfichedialog.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "store/utilisateur.h"
#include "tests/app/casesfixture.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/retryingexec.h"
#include "tests/support/testsmtpserver.h"

#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

class TestOrderMail : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir guides;
    TestSmtpServer smtp;
    std::unique_ptr<Orvel_Tane> window;

    // User 1's mail account on the loopback server (TLS from the first byte).
    static bool giveUserMailAccount(const QString& password)
    {
        QByteArray stored;
        QString error;
        if (!utilisateur::encodeMailPassword(password, &stored, &error))
            return false;
        QSqlQuery query(TestDbServer::adminDatabase());
        query.prepare(QStringLiteral("UPDATE %1.utilisateur SET mail = ?, mailMdp = ?, mailServer = '127.0.0.1', "
                                     "mailType = 1 WHERE idUtilisateur = 1")
                          .arg(TestDbServer::localDatabaseName()));
        query.addBindValue(TestSmtpServer::User);
        query.addBindValue(stored);
        return RetryingExec::exec(query);
    }

    // The laboratory entered by hand (contact 7 of user 1) with its address.
    static bool addManualLaboratory(const QString& mail)
    {
        return TestDbServer::execLocal(
            QStringLiteral("INSERT INTO contact (IdContact, IdUser, contactIdCloud, contactName, email, "
                           "contactDateLastUse) VALUES (7, 1, 0, 'Labo Manuel', %1, '2024-01-01 00:00:00')")
                .arg(quoted(mail)));
    }

    static QString stateColourOf(FicheButton* button)
    {
        for (const QString& colour : { FicheButton::stateColour(0, false), FicheButton::stateColour(4, false) })
            if (button->styleSheet().contains(QStringLiteral("color: ") + colour + QLatin1Char(';')))
                return colour;
        return button->styleSheet();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(synth::writeFirstRunGuides(guides.path()));
        QVERIFY2(smtp.start(), qPrintable(smtp.errorString()));
    }

    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        closeWindow(window);
    }

    void sentStateShownAfterTheEditorClosed_data()
    {
        QTest::addColumn<QString>("labMail");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << "labo@lab.example" << true;
        QTest::newRow("refused at RCPT") << TestSmtpServer::RefusedRecipient << false;
    }

    void sentStateShownAfterTheEditorClosed()
    {
        QFETCH(QString, labMail);
        QFETCH(bool, accepted);
        QVERIFY(setUpCompany(false));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
        KvConfig::set(KvConfig::Key::SmtpCaFile, smtp.caFile());
        KvConfig::set(KvConfig::Key::SmtpPort, smtp.tlsPort());
        smtp.clear();
        QVERIFY(giveUserMailAccount(TestSmtpServer::Password));
        QVERIFY(addManualLaboratory(labMail));
        const uint id = addCase({ { "idCloudSociete2", 0u }, { "idCloudUser2", 7u },
                                    { "nom_societe2", QStringLiteral("Labo Manuel") } },
            true);
        QVERIFY(id);
        window = logIn();
        QVERIFY(window);
        FicheButton* button = buttonOf(*window, id);
        QVERIFY(button);
        QCOMPARE(stateColourOf(button), FicheButton::stateColour(0, false));

        DialogAnswers answers;
        QTest::mouseClick(button, Qt::LeftButton);
        QPointer<fiche> editor = window->openedFiches.value(id);
        QVERIFY(editor);
        // No order form for this kind: the send path alone is under test.
        editor->document().orderKind = 2;
        DialogPoller<SendFicheDialog> poller;
        poller.queue([](SendFicheDialog& dialog) { EditorFixture::chooseModeAndValidate(dialog, "butMailCommande"); });
        editor->butValid();
        QCOMPARE(poller.shown, 1);
        QVERIFY2(answers.boxes.isEmpty(), answers.boxes.isEmpty() ? "" : qPrintable(answers.boxes.first().text));
        // The editor is gone before the server has answered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(editor.isNull());
        QVERIFY(!window->openedFiches.contains(id));

        // The mail goes on a worker; what it tells reaches the window queued.
        QThreadPool::globalInstance()->waitForDone();
        QTRY_VERIFY_WITH_TIMEOUT(!window->transfersRunning().contains(id), 10000);
        QCOMPARE(smtp.messages().size(), accepted ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(
            value(QStringLiteral("SELECT avancement FROM fiche WHERE idFiche = %1").arg(id)).toInt(), accepted ? 4 : 0,
            10000);
        button = buttonOf(*window, id);
        QVERIFY(button);
        QCOMPARE(stateColourOf(button), FicheButton::stateColour(accepted ? 4 : 0, false));
    }
};

QTEST_MAIN(TestOrderMail)
#include "tst_ordermail.moc"
