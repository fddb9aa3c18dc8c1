#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The modal "Nouvel utilisateur" dialog: a civility title, a last name and a
// first name. It only collects the input; the caller checks the user limit and
// stores the user.
class qDialogAddUser : public QDialog
{
    Q_OBJECT
public:
    qDialogAddUser();
    ~qDialogAddUser() override;

    // Fills out[0] last name, out[1] first name, out[2] title; out[3] and
    // out[4] are always empty. out must hold five strings.
    void getValues(QString* out) const;

    // Both names are required; nothing else is checked.
    static bool isComplete(const QString& nom, const QString& prenom);

    // The titles offered, the empty one first (selected at start).
    static const QStringList Titles;

public slots:
    void on_OK_release();
    void on_CANCEL_release();

private:
    QString nom;
    QString prenom;
    QString title;

    QVBoxLayout* mainLayout;
    QComboBox* titleBox;
    QLineEdit* nomEdit;
    QLineEdit* prenomEdit;
    QPushButton* okButton;
    QPushButton* cancelButton;
};
