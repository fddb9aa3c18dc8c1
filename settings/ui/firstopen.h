#pragma once

#include <QDialog>
#include <QString>

class QEventLoop;
class QLabel;
class QProgressBar;
class SQL_tools;
class societe;

namespace Ui
{
class FirstOpen;
}

// The first-run dialog "Configuration du compte": creates the company account
// from what the user types, or restores an existing company with its users
// and preferences from the cloud. Either way the company ends loaded into the
// shared societe. The main window reads cloudRestored after exec().
class FirstOpen : public QDialog
{
    Q_OBJECT
public:
    FirstOpen(SQL_tools* sqlTools, societe* company, QString softwareVersion, QWidget* parent = nullptr);
    ~FirstOpen() override;

    bool cloudRestored = false;

signals:
    void loadingStart();
    void loadingStop();
    void loadingInc(int step);
    void ShowSocieteWidget();

public slots:
    void but_add_societe_release();
    void restaureCloud();
    void verifyDescription();
    // Also during a cloud wait: the wait is left at once (the call goes on
    // alone on the pool, its result no longer taken) and the first run is
    // abandoned.
    void reject() override;

private slots:
    void on_butInfoDescr_clicked();
    void on_butInfoWeb_clicked();

private:
    void box(const QString& title, const QString& text);
    // The form greyed, "Connexion au cloud…" and a busy bar below it.
    void showCloudWait(bool shown);
    // Runs fn on the pool with the wait shown; the dialog answers meanwhile.
    template <typename Fn> auto runWhileWaiting(Fn fn);

    Ui::FirstOpen* ui;
    SQL_tools* mSqlTools;
    societe* mSociete;
    QString softwareVersion;
    QLabel* waitText = nullptr;
    QProgressBar* waitBar = nullptr;
    bool waitingForCloud = false;
    // The loop of the cloud wait under way, ended by a close.
    QEventLoop* waitLoop = nullptr;
    // The dialog was closed during a cloud wait: what follows the wait is not done.
    bool abandoned = false;
};
