// The notification mails owed to laboratories: kept until a mail server
// took them, however many runs fail or are refused before, each sent once
// however many runs meet it, a laboratory without an address owed nothing, a
// refusal for good said while it holds; only the program's own regular files
// are read in their folder, and none is written through a link.
#include "cloud/notificationoutbox.h"
#include "core/config.h"
#include "tests/support/testhome.h"
#include "tests/support/testsmtpserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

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

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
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
    void keptUntilAServerTakesIt_data();
    void keptUntilAServerTakesIt();
    void refusalToldWhileItHolds();
    void refusalToldAsItsSide_data();
    void refusalToldAsItsSide();
    void onlyOwnFilesRead_data();
    void onlyOwnFilesRead();
    void keptMailsOwnerOnly();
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
    // A link left by a failed row goes itself, never what it points to.
    const QString folder = QDir::cleanPath(NotificationOutbox::folder());
    if (QFileInfo(folder).isSymLink())
        QFile::remove(folder);
    QDir(folder).removeRecursively();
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

// An afternoon of sends without the mail server, or a server that refuses
// the laboratory's address: more runs than a day of sends makes, and the mail
// is still owed; the first run that can send it then does, once.
void tst_NotificationOutbox::keptUntilAServerTakesIt_data()
{
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QString>("firstAddress"); // the laboratory's on the cloud meanwhile
    QTest::newRow("no mail server") << false << LabMail;
    QTest::newRow("the address refused for good") << true << TestSmtpServer::RefusedRecipient;
}

void tst_NotificationOutbox::keptUntilAServerTakesIt()
{
    QFETCH(bool, serverUp);
    QFETCH(QString, firstAddress);
    if (!serverUp)
        KvConfig::set(KvConfig::Key::SmtpPort, TestSmtpServer::refusedPort());
    QString address = firstAddress;
    const NotificationOutbox::Resolver resolve = [&address](uint lab) { return lab == 2 ? address : QString(); };
    QVERIFY(NotificationOutbox::keep(owed(44)));
    constexpr int Runs = 31;
    for (int run = 1; run <= Runs; ++run) {
        QCOMPARE(NotificationOutbox::sendKept(resolve), 0);
        QCOMPARE(NotificationOutbox::kept().size(), 1);
    }
    QCOMPARE(NotificationOutbox::kept().first().attempts, Runs);
    QCOMPARE(smtp.messages().size(), 0);

    // The server back, the laboratory's address corrected on the cloud.
    KvConfig::set(KvConfig::Key::SmtpPort, smtp.tlsPort());
    address = LabMail;
    QCOMPARE(NotificationOutbox::sendKept(resolve), 1);
    QCOMPARE(mailsTo(LabMail), 1);
    QVERIFY(NotificationOutbox::kept().isEmpty());
    QCOMPARE(NotificationOutbox::sendKept(resolve), 0);
    QCOMPARE(smtp.messages().size(), 1);
}

void tst_NotificationOutbox::refusalToldWhileItHolds()
{
    QSignalSpy told(NotificationOutbox::teller(), &NotificationOutbox::Teller::told);
    QSignalSpy withdrawn(NotificationOutbox::teller(), &NotificationOutbox::Teller::withdrawn);
    QString address = TestSmtpServer::RefusedRecipient;
    const NotificationOutbox::Resolver resolve = [&address](uint) { return address; };
    QVERIFY(NotificationOutbox::keep(owed(45)));
    QCOMPARE(NotificationOutbox::sendKept(resolve), 0);
    QCOMPARE(told.size(), 1);
    const QString text = told.first().first().toString();
    QVERIFY2(text.contains(TestSmtpServer::RefusedRecipient) && text.contains(QStringLiteral("550")), qPrintable(text));
    QVERIFY(withdrawn.isEmpty());
    QCOMPARE(NotificationOutbox::kept().size(), 1);

    // Sent once the address is right: the notice is withdrawn.
    address = LabMail;
    QCOMPARE(NotificationOutbox::sendKept(resolve), 1);
    QCOMPARE(withdrawn.size(), 1);
    QCOMPARE(withdrawn.first().first().toString(), text);
    QCOMPARE(told.size(), 1);
}

// A refusal for good is told as the side's it is: the program's own
// notification account (its password, its sender address), the laboratory's
// address, or the message. Only the laboratory's is read again on the cloud;
// a refused account is not tried again for the other mails of the run.
void tst_NotificationOutbox::refusalToldAsItsSide_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("side");
    const QString account = TestSmtpServer::User;
    const QString password = TestSmtpServer::Password;
    QTest::newRow("the account's password refused, 535") << account << "mauvais" << LabMail << QString() << "535"
                                                         << "account";
    QTest::newRow("the account's sender refused at MAIL FROM, 550")
        << TestSmtpServer::RefusedSender << password << LabMail << QString() << "550"
        << "account";
    QTest::newRow("the laboratory's address refused at RCPT TO, 550")
        << account << password << TestSmtpServer::RefusedRecipient << QString() << "550"
        << "laboratory";
    QTest::newRow("the message refused at its end, 554")
        << account << password << LabMail << TestSmtpServer::RefusedSubject << "554"
        << "message";
}

void tst_NotificationOutbox::refusalToldAsItsSide()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, address);
    QFETCH(QString, subject);
    QFETCH(QString, reply);
    QFETCH(QString, side);
    KvConfig::set(KvConfig::Key::NotificationMailAddress, account);
    KvConfig::set(KvConfig::Key::NotificationMailPassword, password);
    QSignalSpy told(NotificationOutbox::teller(), &NotificationOutbox::Teller::told);
    int lookups = 0;
    const NotificationOutbox::Resolver resolve = [&](uint) {
        ++lookups;
        return address;
    };
    NotificationOutbox::Mail first = owed(51);
    first.subject += QLatin1Char(' ') + subject;
    QVERIFY(NotificationOutbox::keep(first));
    NotificationOutbox::Mail second = owed(52, address);
    second.subject += QLatin1Char(' ') + subject;
    QVERIFY(NotificationOutbox::keep(second));
    QCOMPARE(NotificationOutbox::sendKept(resolve), 0);
    QCOMPARE(smtp.messages().size(), 0);
    QCOMPARE(NotificationOutbox::kept().size(), 2);
    QVERIFY(!told.isEmpty());
    const QString text = told.first().first().toString();
    QVERIFY2(text.contains(reply), qPrintable(text));
    if (side == QLatin1String("account")) {
        // Its own words: no laboratory's address is at fault.
        QVERIFY2(text.contains(QStringLiteral("compte")) && !text.contains(address), qPrintable(text));
        // The account tried once in the run, not for every mail.
        QCOMPARE(smtp.authAttempts().size(), 1);
        QCOMPARE(told.size(), 1);
    } else {
        QVERIFY2(!text.contains(QStringLiteral("compte")) && text.contains(address), qPrintable(text));
        QCOMPARE(told.size(), 2);
    }
    // Only a refused laboratory's address is read again by the next run.
    lookups = 0;
    QCOMPARE(NotificationOutbox::sendKept(resolve), 0);
    QCOMPARE(lookups, side == QLatin1String("laboratory") ? 2 : 0);
    // The account accepted again, the right address, a message the server
    // takes: each mail sent once, and no notice left.
    QSignalSpy withdrawn(NotificationOutbox::teller(), &NotificationOutbox::Teller::withdrawn);
    KvConfig::set(KvConfig::Key::NotificationMailAddress, TestSmtpServer::User);
    KvConfig::set(KvConfig::Key::NotificationMailPassword, TestSmtpServer::Password);
    for (const uint id : { 51u, 52u }) {
        NotificationOutbox::Mail again = owed(id, LabMail);
        again.attempts = 2;
        QVERIFY(NotificationOutbox::keep(again));
    }
    QCOMPARE(NotificationOutbox::sendKept(resolve), 2);
    QCOMPARE(mailsTo(LabMail), 2);
    QVERIFY(NotificationOutbox::kept().isEmpty());
    QVERIFY(!withdrawn.isEmpty());
    QCOMPARE(withdrawn.last().first().toString(), told.last().first().toString());
}

// What lies in the folder of the kept mails and is not the program's own
// regular file there: a link to a mail elsewhere, the folder itself a link to
// one elsewhere, a file of another account. Nothing of it is read or sent,
// and nothing is written through a link, whether the mail server takes mails
// or not.
void tst_NotificationOutbox::onlyOwnFilesRead_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("serverUp");
    QTest::newRow("a link, the server up") << "link" << true;
    QTest::newRow("a link, the server down") << "link" << false;
    QTest::newRow("the folder a link, the server up") << "folder link" << true;
    QTest::newRow("the folder a link, the server down") << "folder link" << false;
    QTest::newRow("another account's file") << "other account" << true;
}

void tst_NotificationOutbox::onlyOwnFilesRead()
{
    QFETCH(QString, shape);
    QFETCH(bool, serverUp);
    if (shape == QLatin1String("other account") && ::geteuid() != 0)
        QSKIP("giving a file to another account takes the administrator");
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString folder = QDir::cleanPath(NotificationOutbox::folder());
    const QString name = QStringLiteral("47.mail");
    // A mail as the program writes it, moved out of the folder.
    QVERIFY(NotificationOutbox::keep(owed(47, LabMail)));
    const QString outside = elsewhere.filePath(name);
    QVERIFY(QFile::rename(NotificationOutbox::folder() + name, outside));
    const QByteArray before = contents(outside);
    QVERIFY(!before.isEmpty());
    if (shape == QLatin1String("link")) {
        QVERIFY(QFile::link(outside, NotificationOutbox::folder() + name));
    } else if (shape == QLatin1String("folder link")) {
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), folder));
    } else {
        QVERIFY(QFile::copy(outside, NotificationOutbox::folder() + name));
        QCOMPARE(::chown(QFile::encodeName(NotificationOutbox::folder() + name).constData(), 65534, 65534), 0);
    }
    if (!serverUp)
        KvConfig::set(KvConfig::Key::SmtpPort, TestSmtpServer::refusedPort());

    QVERIFY(NotificationOutbox::kept().isEmpty());
    QCOMPARE(NotificationOutbox::sendKept(), 0);
    QCOMPARE(smtp.messages().size(), 0);
    QCOMPARE(contents(outside), before);

    // A send that keeps the mail of that cloud case: never written through a
    // link; with the folder a link, not kept at all.
    NotificationOutbox::Mail next = owed(47, LabMail);
    next.attempts = 5;
    const bool keptHere = NotificationOutbox::keep(next);
    QCOMPARE(contents(outside), before);
    if (shape == QLatin1String("link")) {
        QVERIFY(keptHere);
        QVERIFY(!QFileInfo(NotificationOutbox::folder() + name).isSymLink());
        QCOMPARE(NotificationOutbox::kept().size(), 1);
        QCOMPARE(NotificationOutbox::kept().first().attempts, 5);
    } else if (shape == QLatin1String("folder link")) {
        QVERIFY(!keptHere);
        QVERIFY(QFile::remove(folder));
    }
}

// They hold the laboratories' addresses: the account's alone, also one an
// earlier version or a copy left readable by others.
void tst_NotificationOutbox::keptMailsOwnerOnly()
{
    QVERIFY(NotificationOutbox::keep(owed(48, LabMail)));
    const QString path = NotificationOutbox::folder() + QStringLiteral("48.mail");
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(modeOf(QDir::cleanPath(NotificationOutbox::folder())), 0700);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QCOMPARE(modeOf(path), 0644);
    QCOMPARE(NotificationOutbox::kept().size(), 1);
    QCOMPARE(modeOf(path), 0600);
}

void tst_NotificationOutbox::nothingStartsAtTheClose()
{
    QVERIFY(NotificationOutbox::keep(owed(49, LabMail)));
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
