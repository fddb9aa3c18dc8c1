// The user's mail account block of the settings dialog: the address format,
// the test that alone stores the account (against the loopback mail servers,
// both connection types), the protected password, and its deletion.
#include "core/config.h"
#include "settings/ui/parametresdialog.h"
#include "store/secretstore.h"
#include "tests/dispatch/mimeparts.h"
#include "tests/settings/settingsfixture.h"
#include "tests/support/placeholderink.h"
#include "tests/support/testsmtpserver.h"
#include "widgets/dialogseams.h"

#include <QComboBox>
#include <QCommandLinkButton>
#include <QLineEdit>
#include <QtTest>

namespace
{
// Reads the stored row of user 1, so a check on it tells what was written, while a check on
// rig.user tells what the program holds in memory. Several tests compare both.
QVariant userColumn(const QString& column)
{
    return adminValue(false, column, QStringLiteral("utilisateur"), QStringLiteral("WHERE idUtilisateur = 1"));
}
} // namespace

// Qt Test runs init() before each test function and again before each data row, so no row sees the
// account or the messages another one left.
class TestMailSettings : public QObject
{
    Q_OBJECT
private:
    // The dialogs get raw pointers into this rig. Each test holds its dialog in a local
    // QScopedPointer, so the dialog is gone before init() sets the rig up again.
    SettingsRig rig;
    // One server, started once, serves all the tests on two ports. Its records are cleared in
    // init(), so a count of 1 message means one sent by the current test or row.
    TestSmtpServer smtp;

    // The caller owns the dialog. The fields are filled here by loadParametres(), so a test that
    // needs a stored account calls setMail() before this.
    ParametresDialog* makeDialog()
    {
        auto* d = new ParametresDialog(rig.user.data(), rig.company.data(), rig.sql.data(), nullptr, nullptr, nullptr);
        d->loadParametres();
        return d;
    }
    // Fills the block as a user would, but setText() emits no editingFinished, so the tests invoke
    // the dialog's slots by name afterwards.
    void type(ParametresDialog& d, const QString& mail, const QString& password, const QString& server, int security)
    {
        child<QLineEdit>(d, "leMail")->setText(mail);
        child<QLineEdit>(d, "leMailMdp")->setText(password);
        child<QLineEdit>(d, "leServMail")->setText(server);
        child<QComboBox>(d, "comboMail")->setCurrentIndex(security);
        // The port has to fit the connection type: index 0 begins in clear and goes on with
        // STARTTLS, the other speaks TLS from the first byte. The setting is global and outlives
        // the call, so a test that skips type() sets it itself.
        KvConfig::set(KvConfig::Key::SmtpPort, security == 0 ? smtp.plainPort() : smtp.tlsPort());
    }

private slots:
    // When a check fails here, Qt Test runs none of the test functions. The server is started
    // before its CA file and ports are asked for.
    void initTestCase()
    {
        kvInitResources();
        QVERIFY(TestDbServer::start());
        QVERIFY2(smtp.start(), qPrintable(smtp.errorString()));
        KvConfig::set(KvConfig::Key::SmtpCaFile, smtp.caFile());
    }
    void init()
    {
        QVERIFY(rig.setUp());
        smtp.clear();
    }

    // In a row, kept says whether the four fields stay as typed; otherwise they are emptied and
    // one box is shown.
    void addressFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("kept");
        QTest::newRow("plain") << "anne@cabinet.fr" << true;
        QTest::newRow("upper case") << "ANNE@CABINET.FR" << true;
        // An empty address is no valid one, yet it must raise no box and must leave the password,
        // the server and the type alone.
        QTest::newRow("empty: nothing happens") << "" << true;
        QTest::newRow("eleven letters last part") << "anne@cabinet.abcdefghijk" << false;
        QTest::newRow("leading blank") << " anne@cabinet.fr" << false;
        QTest::newRow("no domain") << "anne@" << false;
    }
    void addressFormat()
    {
        QFETCH(QString, text);
        QFETCH(bool, kept);
        // An account with another address is stored first, so that the last check can tell an
        // untouched row from one overwritten with the typed address.
        QVERIFY(rig.user->setMail(QStringLiteral("old@cabinet.fr"), QStringLiteral("pw"), QStringLiteral("s"), 1));
        QScopedPointer<ParametresDialog> d(makeDialog());
        // Type 1 is chosen because a refusal puts the list back to 0: starting from 0, the reset
        // could not be seen.
        type(*d, text, QStringLiteral("secret"), QStringLiteral("smtp.x.fr"), 1);
        DialogAnswers answers;
        // Invoked by name, which works whatever the slot's access. Dialog and test share a thread,
        // so the call is direct and its effects can be checked on the next line.
        QMetaObject::invokeMethod(d.data(), "mailChanged");
        QCOMPARE(answers.boxes.size(), kept ? 0 : 1);
        QCOMPARE(child<QLineEdit>(*d, "leMail")->text(), kept ? text : QString());
        QCOMPARE(child<QLineEdit>(*d, "leMailMdp")->text(), kept ? QStringLiteral("secret") : QString());
        QCOMPARE(child<QLineEdit>(*d, "leServMail")->text(), kept ? QStringLiteral("smtp.x.fr") : QString());
        QCOMPARE(child<QComboBox>(*d, "comboMail")->currentIndex(), kept ? 1 : 0);
        // Read only for refused rows: the list is empty for the others, and first() needs an
        // element.
        if (!kept)
            QCOMPARE(answers.boxes.first().text, QStringLiteral("Format Email incorrect"));
        // The stored account is not touched by the format check.
        QCOMPARE(userColumn("mail").toString(), QStringLiteral("old@cabinet.fr"));
    }

    void testStoresTheAccount_data()
    {
        QTest::addColumn<int>("security");
        QTest::newRow("Classique: STARTTLS") << 0;
        QTest::newRow("Alternative: TLS from the start") << 1;
    }
    // Runs a real exchange with the loopback server, then follows the account through the message
    // received, the stored row, the fields and the user in memory.
    void testStoresTheAccount()
    {
        QFETCH(int, security);
        QScopedPointer<ParametresDialog> d(makeDialog());
        type(*d, TestSmtpServer::User, TestSmtpServer::Password, QStringLiteral("127.0.0.1"), security);
        DialogAnswers answers;
        QMetaObject::invokeMethod(d.data(), "testEmail");
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Adresse Email valide"));
        QCOMPARE(smtp.messages().size(), 1);
        const TestSmtpServer::Message message = smtp.messages().first();
        // The test message goes to the account's own address, and to no one else.
        QCOMPARE(message.rcptTos, QStringList({ TestSmtpServer::User }));
        // Row 0 must have upgraded its connection and row 1 must not have, while the next check
        // wants both encrypted in the end.
        QCOMPARE(message.startTls, security == 0);
        QVERIFY(message.encrypted);
        const ParsedMail mail = parseMail(message.raw);
        // The subject holds a non-ASCII sign, so it travels encoded and has to be decoded before
        // it is compared.
        QCOMPARE(decodeHeader(mail.headers.value("subject")),
            QStringLiteral("Kelvorante™ test Email - ") + QDate::currentDate().toString("yyyy.MM.dd"));
        QCOMPARE(userColumn("mail").toString(), TestSmtpServer::User);
        QCOMPARE(userColumn("mailServer").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(userColumn("mailType").toInt(), security);
        QVERIFY(child<QCommandLinkButton>(*d, "butSupprMail")->isEnabled());
        // After a successful test the typed password leaves the field; from then on it is held by
        // the stored row and by rig.user.
        QVERIFY(child<QLineEdit>(*d, "leMailMdp")->text().isEmpty());
        // Stored neither in clear nor merely compressed; it opens with this account's key.
        const QByteArray stored = userColumn("mailMdp").toByteArray();
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(TestSmtpServer::Password.toUtf8()));
        // qUncompress() returns an empty array for data that is not in its format, so an empty
        // result shows that the bytes are not just a compressed password.
        QVERIFY(qUncompress(stored).isEmpty());
        QCOMPARE(utilisateur::decodeMailPassword(stored), TestSmtpServer::Password);
        QCOMPARE(rig.user->mailMdp, TestSmtpServer::Password);
    }

    // No server typed: "smtp." + the address's domain is used and stored.
    void serverFromTheAddress()
    {
        QScopedPointer<ParametresDialog> d(makeDialog());
        QString usedServer;
        // The tester stands in for the dialog's own sending: it notes the server the dialog worked
        // out, then sends for real and hands back the result, on which the storing depends.
        d->setMailTester([&](const SmtpSettings& account, const QString& subject, const QString& body,
                             const QString& to) {
            usedServer = account.server;
            // The derived host does not resolve here: the exchange itself runs on loopback.
            Smtp client(account.user, account.password, QStringLiteral("127.0.0.1"), account.security, account.timeout);
            client.setMessage(subject, body);
            return client.sendTestMail(to);
        });
        // The empty server is what triggers the derivation: an address at test.example gives
        // smtp.test.example. Type 1 also sets the port the exchange below needs.
        type(*d, TestSmtpServer::User, TestSmtpServer::Password, QString(), 1);
        DialogAnswers answers;
        QMetaObject::invokeMethod(d.data(), "testEmail");
        QCOMPARE(usedServer, QStringLiteral("smtp.test.example"));
        QCOMPARE(child<QLineEdit>(*d, "leServMail")->text(), QStringLiteral("smtp.test.example"));
        QCOMPARE(userColumn("mailServer").toString(), QStringLiteral("smtp.test.example"));
        QCOMPARE(smtp.messages().size(), 1);
    }

    void failedTestKeepsTheEarlierAccount()
    {
        QVERIFY(rig.user->setMail(TestSmtpServer::User, TestSmtpServer::Password, QStringLiteral("127.0.0.1"), 0));
        // The stored bytes are kept as they are, so the later comparison needs no decoding.
        const QByteArray before = userColumn("mailMdp").toByteArray();
        QScopedPointer<ParametresDialog> d(makeDialog());
        // Only the password differs from the stored account, so the refusal can come only from the
        // login.
        type(*d, TestSmtpServer::User, QStringLiteral("faux"), QStringLiteral("127.0.0.1"), 0);
        DialogAnswers answers;
        QMetaObject::invokeMethod(d.data(), "testEmail");
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Adresse Email invalide"));
        QCOMPARE(userColumn("mail").toString(), TestSmtpServer::User);
        QCOMPARE(userColumn("mailMdp").toByteArray(), before);
        QCOMPARE(rig.user->mailMdp, TestSmtpServer::Password);
        // What was typed stays in the fields.
        QCOMPARE(child<QLineEdit>(*d, "leMailMdp")->text(), QStringLiteral("faux"));
    }

    // Every placeholder of the settings (the example web address, the stored
    // password's note) is drawn fainter than typed text, on every tab.
    void placeholdersLookEmpty()
    {
        // The password's note appears only when a password is stored, so the account has to exist
        // before the dialog loads.
        QVERIFY(rig.user->setMail(TestSmtpServer::User, TestSmtpServer::Password, QStringLiteral("127.0.0.1"), 1));
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.data()));
        // These two checks make sure there are placeholders to look at; without them the ink check
        // could succeed on empty fields.
        QVERIFY(!child<QLineEdit>(*d, "supEditPageWeb")->placeholderText().isEmpty());
        QVERIFY(!child<QLineEdit>(*d, "leMailMdp")->placeholderText().isEmpty());
        const QStringList ink = PlaceholderInk::problems(d.data());
        QVERIFY2(ink.isEmpty(), qPrintable(ink.join(QLatin1Char('\n'))));
    }

    // A stored password is never shown; a test with the field empty uses it.
    void storedPasswordUsedAndHidden()
    {
        QVERIFY(rig.user->setMail(TestSmtpServer::User, TestSmtpServer::Password, QStringLiteral("127.0.0.1"), 1));
        QScopedPointer<ParametresDialog> d(makeDialog());
        auto* password = child<QLineEdit>(*d, "leMailMdp");
        QVERIFY(password->text().isEmpty());
        QVERIFY(!password->placeholderText().isEmpty());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // This test does not go through type(), so it picks the TLS port itself, to match the
        // stored type 1.
        KvConfig::set(KvConfig::Key::SmtpPort, smtp.tlsPort());
        DialogAnswers answers;
        QMetaObject::invokeMethod(d.data(), "testEmail");
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Adresse Email valide"));
        QCOMPARE(smtp.messages().size(), 1);
        QCOMPARE(rig.user->mailMdp, TestSmtpServer::Password);
    }

    void testNeedsAddressAndPassword_data()
    {
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("password");
        QTest::newRow("no address") << ""
                                    << "secret";
        // An empty password field falls back on the stored password, so this row relies on the
        // rig's user having none.
        QTest::newRow("no password") << "anne@cabinet.fr"
                                     << "";
    }
    void testNeedsAddressAndPassword()
    {
        QFETCH(QString, mail);
        QFETCH(QString, password);
        QScopedPointer<ParametresDialog> d(makeDialog());
        type(*d, mail, password, QStringLiteral("127.0.0.1"), 0);
        DialogAnswers answers;
        QMetaObject::invokeMethod(d.data(), "testEmail");
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Veuillez entrer une adresse Email et un mot de passe."));
        // No login was even tried: the missing field is noticed before the server is asked
        // anything.
        QVERIFY(smtp.authAttempts().isEmpty());
    }

    void deleteEmptiesTheAccount()
    {
        // Type 1 is stored so that the return to 0 after the deletion shows.
        QVERIFY(rig.user->setMail(TestSmtpServer::User, TestSmtpServer::Password, QStringLiteral("127.0.0.1"), 1));
        QScopedPointer<ParametresDialog> d(makeDialog());
        QVERIFY(child<QCommandLinkButton>(*d, "butSupprMail")->isEnabled());
        QMetaObject::invokeMethod(d.data(), "deleteMail");
        QVERIFY(child<QLineEdit>(*d, "leMail")->text().isEmpty());
        QVERIFY(child<QLineEdit>(*d, "leServMail")->text().isEmpty());
        QVERIFY(!child<QCommandLinkButton>(*d, "butSupprMail")->isEnabled());
        QCOMPARE(userColumn("mail").toString(), QString());
        // The password column becomes NULL rather than an encoded empty text. The address check
        // above is looser: a null and an empty QString compare equal.
        QVERIFY(userColumn("mailMdp").isNull());
        QCOMPARE(userColumn("mailType").toInt(), 0);
        QVERIFY(rig.user->mailMdp.isEmpty());
        // Loading again shows that the emptied account also comes back empty from the settings,
        // with the first type selected and no note about a stored password.
        d->loadParametres();
        QCOMPARE(child<QComboBox>(*d, "comboMail")->currentText(), QStringLiteral("Classique"));
        QVERIFY(child<QLineEdit>(*d, "leMailMdp")->placeholderText().isEmpty());
    }

    void foldingTheBlock()
    {
        QScopedPointer<ParametresDialog> d(makeDialog());
        auto* block = child<QWidget>(*d, "widgetMail");
        // isHidden() is used because the dialog is never shown here: isVisible() would be false
        // for the block whether folded or not.
        QVERIFY(block->isHidden());
        QMetaObject::invokeMethod(d.data(), "butMailClicked");
        QVERIFY(!block->isHidden());
        QMetaObject::invokeMethod(d.data(), "butMailClicked");
        QVERIFY(block->isHidden());
    }
};

QTEST_MAIN(TestMailSettings)
#include "tst_mailsettings.moc"
