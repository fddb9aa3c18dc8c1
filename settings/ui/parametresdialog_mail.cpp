// The user's mail account block of the settings dialog. The account is stored
// only by a successful test; the password is kept protected by the record
// store and never shown: the field stays empty while one is stored.

#include "settings/ui/parametresdialog.h"
#include "ui_parametresdialog.h"

#include "settings/settingsrules.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"

#include <QDate>
#include <QDebug>

// Shows the stored mail account and lets the user test, replace or delete it. The fields are only
// a draft: testEmail() sends a real message with them and, if that succeeds, passes them to
// setMail(), while deleteMail() clears the database row and then the user object. Both keep the
// delete button and the password placeholder in step with what is stored, as showMailAccount()
// does on loading. Any mail type other than 0 is shown as the second entry of the list, so a 2
// would appear as index 1.
void ParametresDialog::showMailAccount()
{
    ui->leMail->setText(mUtilisateur->mail);
    ui->leMailMdp->clear();
    ui->leMailMdp->setPlaceholderText(
        mUtilisateur->mailMdp.isEmpty() ? QString() : tr("Mot de passe enregistré (inchangé si vide)"));
    ui->leServMail->setText(mUtilisateur->mailServer);
    ui->comboMail->setCurrentIndex(mUtilisateur->mailType == 0 ? 0 : 1);
    ui->butSupprMail->setEnabled(!mUtilisateur->mail.isEmpty());
}

void ParametresDialog::butMailClicked()
{
    // isHidden() reads the block's own hidden flag, whereas isVisible() would also be false
    // whenever the dialog itself is not on screen.
    if (!ui->widgetMail->isHidden()) {
        ui->widgetMail->hide();
        ui->butmail->setIcon(QIcon(QStringLiteral(":/Icon/icon/plus.png")));
    } else {
        ui->widgetMail->show();
        ui->butmail->setIcon(QIcon(QStringLiteral(":/Icon/icon/minus.png")));
    }
}

void ParametresDialog::mailChanged()
{
    const QString text = ui->leMail->text();
    // An empty field is accepted, so erasing the address raises no error.
    if (text.isEmpty() || SettingsRules::isMailAddress(text))
        return;
    // A malformed address empties the whole draft, not just its own field; the stored account is
    // untouched.
    ui->leMail->clear();
    ui->leMailMdp->clear();
    ui->leServMail->clear();
    ui->comboMail->setCurrentIndex(0);
    box(tr("Erreur"), tr("Format Email incorrect"));
}

void ParametresDialog::testEmail()
{
    const QString address = ui->leMail->text();
    // A password typed now, else the one stored for this very address.
    QString password = ui->leMailMdp->text();
    // The comparison is exact: with another address typed, the stored password is not used and an
    // empty password field ends in the error below.
    if (password.isEmpty() && address == mUtilisateur->mail)
        password = mUtilisateur->mailMdp;
    if (address.isEmpty() || password.isEmpty()) {
        box(tr("Erreur"), tr("Veuillez entrer une adresse Email et un mot de passe."));
        return;
    }
    const QString server = SettingsRules::mailServerFor(address, ui->leServMail->text());
    if (server.isEmpty()) {
        qDebug() << "erreur de détermination de server Email";
        return;
    }
    // The field now shows the server the test will really use, including one worked out from the
    // address.
    ui->leServMail->setText(server);

    SmtpSettings account;
    account.user = address;
    account.password = password;
    account.server = server;
    // The list's index is itself the security value, for the test as well as for setMail() below,
    // so reordering the entries would change the meaning of both.
    account.security = ui->comboMail->currentIndex();
    account.timeout = SettingsRules::MailTimeoutMs;
    // The mail goes to the user's own mailbox.
    const bool sent = mailTester(account, testMailSubject(), testMailBody(), address);
    password.fill(QLatin1Char(' '));
    if (!sent) {
        // A failing test keeps the account that worked before; what was typed
        // stays in the fields only.
        qDebug() << "Settings : mail test failed, stored account unchanged";
        return;
    }
    if (mUtilisateur->setMail(address, account.password, server, account.security)) {
        // Emptied only once the account is stored; if storing fails, the typed password stays in
        // the field for another try.
        ui->leMailMdp->clear();
        ui->leMailMdp->setPlaceholderText(tr("Mot de passe enregistré (inchangé si vide)"));
        ui->butSupprMail->setEnabled(true);
    } else {
        box(tr("Erreur"), tr("Le compte mail n'a pas pu être enregistré."));
    }
}

void ParametresDialog::deleteMail()
{
    ui->leMail->clear();
    ui->leMailMdp->clear();
    ui->leMailMdp->setPlaceholderText(QString());
    ui->leServMail->clear();
    // The database goes first, and the user object is cleared only if that worked. On failure the
    // object still holds the account, the button stays enabled, and showMailAccount() would fill
    // the fields again.
    if (mSqlTools->clearUtilisateurMail(mUtilisateur->idUtilisateur)) {
        mUtilisateur->clearMail();
        ui->butSupprMail->setEnabled(false);
    }
}

void ParametresDialog::on_tbInfoUserMail_clicked()
{
    information(tr("Veuillez préciser une adresse mail et votre mot de passe afin d'envoyer des commandes sous format "
                   "pdf par mail."));
}

void ParametresDialog::on_tbUserMailServer_clicked()
{
    information(tr("Pour configurer votre adresse email, il est nécessaire de préciser votre serveur de messagerie. "
                   "Celui-ci est souvent présenté comme suit : smtp.\"nom du service mail\".com. (exemple: "
                   "\"smtp.gmail.com\"). Le nom de votre serveur peut être retrouvé sur les moteurs de recherche."));
}

// The date comes from this computer's clock, with month and day padded to two digits, so 7 March
// ends the subject in ".03.07".
QString ParametresDialog::testMailSubject()
{
    return tr("Kelvorante™ test Email") + QStringLiteral(" - ")
        + QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
}

QString ParametresDialog::testMailBody()
{
    return tr("Kelvorante™ test Email : OK");
}
