#pragma once

#include "dispatch/smtp.h"
#include "store/cloudroad.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class SQL_tools;
class messenger;
class societe;
class usb_device;
class utilisateur;
class wifi_device;
struct PreferencesRecord;

namespace Ui
{
class ParametresDialog;
}

// The settings window ("Paramètres"): the user, the company and its
// identifiers, the camera, the backups with the archive folder, and the
// company's order preferences. The main window builds one at start-up, keeps
// it, refreshes it with loadParametres() before each showing and runs exec().
// Slots read the widgets and call the rules of settings/ and the records of
// store/; boxes and file dialogs go through widgets/dialogseams.h.
class ParametresDialog : public QDialog
{
    Q_OBJECT
public:
    ParametresDialog(utilisateur* user, societe* company, SQL_tools* database, usb_device* usb, wifi_device* wifi,
        messenger* banner);
    ~ParametresDialog() override;

    // Fills every tab from the current user, company, camera and database.
    void loadParametres();

    // The folder of the case PDFs, ending with "/".
    QString archiveFolder() const { return archivePath; }

    // How the account test sends its mail and shows its box; tests replace it
    // (e.g. to reach a loopback server in place of the derived host name).
    using MailTester = std::function<bool(
        const SmtpSettings& account, const QString& subject, const QString& body, const QString& to)>;
    void setMailTester(MailTester tester) { mailTester = std::move(tester); }

    // The test mail's subject (with today's date) and body.
    static QString testMailSubject();
    static QString testMailBody();

    // The preferences as the tab shows them, and shown.
    PreferencesRecord preferencesFromForm() const;
    void showPreferences(const PreferencesRecord& prefs);

    // The cloud roads of the dialog: the opening's read of the preferences
    // kept only on the cloud, and Valider's sends.
    static inline const QString OpenRoad = QStringLiteral("settings-open");
    static inline const QString SaveRoad = QStringLiteral("settings-save");
    static constexpr int OpenDeadlineMs = SQL_tools::CloudCheckDeadlineMs + SQL_tools::CloudReadTimeoutS * 1000 + 1000;
    static constexpr int SaveDeadlineMs = CloudRoad::DefaultDeadlineMs;

    // What the last Valider could not save, as the error box names it.
    QStringList lastSaveFailures() const { return saveFailures; }
    // What the last Valider kept on this computer but could not send to the cloud.
    QStringList lastCloudFailures() const { return cloudFailures; }

signals:
    void loadingStart();
    void loadingInc(int step);
    void loadingStop();
    void goToUserPage();
    void buildFicheList(QString filter);
    void archiveDirChanged(QString filter);

public slots:
    void on_clbDeleteAccount_clicked();
    void on_supbutsave_clicked();
    bool ValidUtilisateur();
    bool ValidSociete();
    void on_supbutmemoireAppareil_clicked();
    void on_user_but_save_fiche_clicked();
    void on_user_but_restaure_fiche_clicked();
    void mailChanged();
    void testEmail();
    void on_butadresse();
    void changeTeintier();
    void butMailClicked();
    void savePath();
    void deleteMail();
    void on_butValider_clicked();
    void saveContacts();
    void restoreContacts();
    void resetProsthesistPreferences();
    bool loadProsthesistPreferences();
    bool saveProsthesistPreferences();
    void on_tbInfoUserMail_clicked();
    void on_tbUserMailServer_clicked();
    void on_tbSocieteMailInfo_clicked();

private:
    void showUtilisateur();
    void loadFirmwareText();
    void showMailAccount();
    void setAddressButtonText();
    // Runs task on the pool and polls it every 10 ms with loadingInc(1)
    // between loadingStart() and loadingStop().
    template <typename Fn> auto runPolled(Fn task);
    void information(const QString& text);
    void box(const QString& title, const QString& text);
    // Runs the cloud work that the saves left, on one road, and names in
    // cloudFailures what did not reach the cloud.
    CloudRoad::Outcome sendToCloud();
    // The box's text for what did not reach the cloud, and when it goes.
    QString notSentText(CloudRoad::Outcome outcome) const;
    // A road's failure told: its cause, what was not done and when it is tried again.
    static QString toldText(CloudRoad::Outcome outcome, const QString& notDone, const QString& retry);

    Ui::ParametresDialog* ui;
    QString archivePath;
    utilisateur* mUtilisateur;
    societe* mSociete;
    SQL_tools* mSqlTools;
    usb_device* mUsbDevice;
    wifi_device* mWifiDevice;
    messenger* mMessenger;
    QLabel* validerFace = nullptr;
    QLabel* preferencesUnread = nullptr;
    MailTester mailTester;
    QStringList saveFailures;
    QStringList cloudFailures;
    // The cloud work of the saves: the rows' writes with their values copied,
    // and the preferences, which wait marked until the cloud takes them.
    struct CloudWork {
        std::function<bool()> user;
        std::function<bool()> company;
        bool preferences = false;
    };
    CloudWork cloudWork;
    // Valider gathers the work of its saves into one road; a save called
    // alone sends its own.
    bool gathering = false;
    // An account deletion runs (its confirmation, its road): a click on the
    // button meanwhile starts nothing.
    bool deleting = false;
    // Whether the last load found the stored preferences (here, or on the
    // cloud without a copy here): the tab shows defaults otherwise, which are
    // never saved over them.
    bool preferencesRead = true;
    CloudRoad::Outcome preferencesReadOutcome = CloudRoad::Outcome::Done;
};
