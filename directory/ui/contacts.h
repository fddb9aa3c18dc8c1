#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

class QListWidgetItem;
class SQL_tools;
class societe;
class utilisateur;

namespace Ui
{
class Contacts;
}

// The user's laboratories (copies of cloud laboratories and laboratories
// entered by hand): pick one for a case, add from the cloud directory or by
// hand, edit and delete. A pick emits contactClicked(colString) and accepts.
class Contacts : public QDialog
{
    Q_OBJECT
public:
    Contacts(SQL_tools* tools, utilisateur* user, uint idCloudSociete, societe* company, QWidget* parent = nullptr);
    ~Contacts() override;

signals:
    void contactClicked(QString colString);
    void contactUpdated();

public slots:
    void GetContacts();

private slots:
    void on_ajoutCloud_clicked();
    void on_ajoutManuel_clicked();
    void sendContactInfo(QListWidgetItem* tmpItem);
    void showContextMenu(QPoint point);
    void editManualContact(uint idContact);

private:
    // The hand-entry form; idContact 0 adds a laboratory.
    void manualContactForm(uint idContact);
    void deleteCurrentContact();
    void showBox(const QString& title, const QString& text);

    SQL_tools* m_tools;
    utilisateur* m_user;
    uint m_idCloudSociete;
    societe* m_company;
    Ui::Contacts* ui;
    // Whether the person was told that the cloud laboratories could not be
    // brought up to date.
    bool m_refreshFailureTold = false;
};
