// The notification mails owed to laboratories: kept until the mail server
// took them, each sent once however many runs meet it, a laboratory without
// an address owed nothing, a mail the server refuses kept for a later run
// and given up after MaxAttempts.
#include "cloud/notificationoutbox.h"
#include "core/config.h"
#include "tests/support/testhome.h"
#include "tests/support/testsmtpserver.h"

#include <QDir>
#include <QtConcurrent>
#include <QtTest>

namespace
{
const QString LabMail = QStringLiteral("labo@test.example");

NotificationOutbox::Mail owed(uint idCloudFiche, const QString& address = QString())
{
    NotificationOutbox::Mail mail;
    mail.idCloudFiche = idCloudFiche;
    mail.laboratory = 2;
    mail.address = address;
    mail.subject = QStringLiteral("Kelvorante Cloud - %1").arg(idCloudFiche);
    mail.body = QStringLiteral("<p>case %1</p>").arg(idCloudFiche);
    return mail;
}
} // namespace

class tst_NotificationOutbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void keptUntilTaken_data();
    void keptUntilTaken();
    void runsAtOnceSendOnce();
    void refusedUntilGivenUp();
    void nothingStartsAtTheClose();

private:
    int mailsTo(const QString& address) const;
    TestSmtpServer smtp;
};

void tst_NotificationOutbox::initTestCase()
{
    QVERIFY(!TestHome::setUp().isEmpty());
    QVERIFY2(smtp.start(), qPrintable(smtp.errorString()));
}

void tst_NotificationOutbox::init()
{
    KvConfig::set(KvConfig::Key::SmtpCaFile, smtp.caFile());
    KvConfig::set(KvConfig::Key::SmtpPort, smtp.tlsPort());
    KvConfig::set(KvConfig::Key::NotificationMailAddress, TestSmtpServer::User);
    KvConfig::set(KvConfig::Key::NotificationMailPassword, TestSmtpServer::Password);
    KvConfig::set(KvConfig::Key::NotificationMailServer, QStringLiteral("127.0.0.1"));
    QDir(NotificationOutbox::folder()).removeRecursively();
    NotificationOutbox::reopen();
    smtp.clear();
}

int tst_NotificationOutbox::mailsTo(const QString& address) const
{
    int n = 0;
    for (const TestSmtpServer::Message& m : smtp.messages())
        n += m.rcptTos.contains(address) ? 1 : 0;
    return n;
}

// Rows: what the cloud says of the laboratory's address.
void tst_NotificationOutbox::keptUntilTaken_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("left");
    QTest::newRow("the laboratory's address") << LabMail << 1 << 0;
    QTest::newRow("no address: nothing owed") << QString() << 0 << 0;
    QTest::newRow("the cloud silent: kept") << QStringLiteral("error") << 0 << 1;
}

void tst_NotificationOutbox::keptUntilTaken()
{
    QFETCH(QString, address);
    QFETCH(int, sent);
    QFETCH(int, left);
    QVERIFY(NotificationOutbox::keep(owed(41)));
    QCOMPARE(NotificationOutbox::sendKept([address](uint lab) { return lab == 2 ? address : QString(); }), sent);
    QCOMPARE(mailsTo(LabMail), sent);
    QCOMPARE(NotificationOutbox::kept().size(), left);
    // A run without a way to find addresses leaves a mail without one alone.
    QCOMPARE(NotificationOutbox::sendKept(), 0);
    QCOMPARE(NotificationOutbox::kept().size(), left);
}

void tst_NotificationOutbox::runsAtOnceSendOnce()
{
    QVERIFY(NotificationOutbox::keep(owed(42, LabMail)));
    QVERIFY(NotificationOutbox::keep(owed(43, LabMail)));
    // Kept again, as a retried send would: still one mail owed for the case.
    QVERIFY(NotificationOutbox::keep(owed(43, LabMail)));
    QList<QFuture<int>> runs;
    for (int i = 0; i < 4; ++i)
        runs << QtConcurrent::run([] { return NotificationOutbox::sendKept(); });
    int sent = 0;
    for (QFuture<int>& run : runs)
        sent += run.result();
    QTRY_VERIFY(!NotificationOutbox::sending());
    QCOMPARE(sent, 2);
    QCOMPARE(mailsTo(LabMail), 2);
    QVERIFY(NotificationOutbox::kept().isEmpty());
}

void tst_NotificationOutbox::refusedUntilGivenUp()
{
    QVERIFY(NotificationOutbox::keep(owed(44, TestSmtpServer::RefusedRecipient)));
    QCOMPARE(NotificationOutbox::sendKept(), 0);
    QCOMPARE(NotificationOutbox::kept().size(), 1);
    QCOMPARE(NotificationOutbox::kept().first().attempts, 1);
    NotificationOutbox::Mail last = owed(44, TestSmtpServer::RefusedRecipient);
    last.attempts = NotificationOutbox::MaxAttempts - 1;
    QVERIFY(NotificationOutbox::keep(last));
    QCOMPARE(NotificationOutbox::sendKept(), 0);
    QVERIFY(NotificationOutbox::kept().isEmpty());
}

void tst_NotificationOutbox::nothingStartsAtTheClose()
{
    QVERIFY(NotificationOutbox::keep(owed(45, LabMail)));
    QVERIFY(NotificationOutbox::finishForClose(1000));
    NotificationOutbox::sendKeptLater();
    QCOMPARE(NotificationOutbox::sendKept(), 0);
    QCOMPARE(NotificationOutbox::kept().size(), 1);
    // The next start sends it.
    NotificationOutbox::reopen();
    QCOMPARE(NotificationOutbox::sendKept(), 1);
    QCOMPARE(mailsTo(LabMail), 1);
}

QTEST_MAIN(tst_NotificationOutbox)
#include "tst_notificationoutbox.moc"
