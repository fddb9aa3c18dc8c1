#pragma once

#include <QDialog>
#include <QString>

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

private slots:
    void on_butInfoDescr_clicked();
    void on_butInfoWeb_clicked();

private:
    void box(const QString& title, const QString& text);

    Ui::FirstOpen* ui;
    SQL_tools* mSqlTools;
    societe* mSociete;
    QString softwareVersion;
};
