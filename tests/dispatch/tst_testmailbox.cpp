/*
 * Sends the test mail to an SMTP server on loopback and compares the result box with the texts
 * expected for good and bad credentials. One server serves the whole class: its CA file goes into
 * the settings before the first mail, and each row then selects the port that suits its security
 * mode. The box is read back from DialogAnswers and the mail from the server, so a row checks both
 * ends of one send.
 */
#include "core/config.h"
#include "dispatch/smtp.h"
#include "dispatch/ui/testmailbox.h"
#include "tests/support/testhome.h"
#include "tests/support/testsmtpserver.h"
#include "widgets/dialogseams.h"

#include <QtTest>

class TestTestMailBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resultBox_data();
    void resultBox();

private:
    TestSmtpServer m_server;
};

void TestTestMailBox::initTestCase()
{
    TestHome::setUp();
    // When this fails, QtTest skips the test rows, so none of them runs against a dead server.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    KvConfig::set(KvConfig::Key::SmtpCaFile, m_server.caFile());
}

void TestTestMailBox::resultBox_data()
{
    QTest::addColumn<int>("security");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString validText
        = QStringLiteral("Les paramètres de messagerie sont valides.\n"
                         "Vous pouvez à présent envoyer des commandes par Email avec votre logiciel.\n"
                         "Un Email de vérification a été envoyé à votre adresse Email.");
    const QString invalidText
        = QStringLiteral("La configuration a échoué.\n"
                         "Veuillez vérifier votre connexion internet et/ou vos identifiants Email.");
    QTest::newRow("valid, Classique") << 0 << TestSmtpServer::Password << true << "Adresse Email valide" << validText;
    QTest::newRow("valid, Alternative") << 1 << TestSmtpServer::Password << true << "Adresse Email valide" << validText;
    QTest::newRow("wrong password") << 0 << "faux" << false << "Adresse Email invalide" << invalidText;
}

void TestTestMailBox::resultBox()
{
    QFETCH(int, security);
    QFETCH(QString, password);
    QFETCH(bool, valid);
    QFETCH(QString, title);
    QFETCH(QString, text);
    KvConfig::set(KvConfig::Key::SmtpPort, security == 0 ? m_server.plainPort() : m_server.tlsPort());
    // The server outlives the rows: without this, mail left by an earlier row would spoil the
    // count of 0 or 1 below.
    m_server.clear();

    Smtp smtp(TestSmtpServer::User, password, QStringLiteral("127.0.0.1"), security, 30000);
    smtp.setMessage(
        QStringLiteral("Kelvorante™ test Email - 2026.03.09"), QStringLiteral("Kelvorante™ test Email : OK"));
    // Declared before the send, so that it is in place when the box comes up.
    DialogAnswers answers;
    QCOMPARE(sendTestMailWithResultBox(smtp, TestSmtpServer::User), valid);

    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.first().title, title);
    QCOMPARE(answers.boxes.first().text, text);
    QCOMPARE(answers.boxes.first().icon, QMessageBox::NoIcon);
    // A refused password must leave nothing on the server, whatever the box says.
    QCOMPARE(m_server.messages().size(), valid ? 1 : 0);
    if (valid)
        QCOMPARE(m_server.messages().first().rcptTos, QStringList { TestSmtpServer::User });
}

QTEST_MAIN(TestTestMailBox)
#include "tst_testmailbox.moc"
