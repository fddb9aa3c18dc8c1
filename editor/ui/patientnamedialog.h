#pragma once

#include <QDialog>

class QLineEdit;

// "Patient": the first name and the surname of a case's patient. Each field
// starts empty with the current name as its placeholder and takes at most 25
// characters; a field left empty, or holding only blanks, keeps the current
// name.
class PatientNameDialog : public QDialog
{
    Q_OBJECT

public:
    PatientNameDialog(const QString& prenom, const QString& nom, QWidget* parent = nullptr);

    // Whether the user typed into at least one of the two fields.
    bool changed() const;
    // The names after the dialog: typed text, else the current name.
    QString prenom() const;
    QString nom() const;

    QLineEdit* prenomEdit() const { return mPrenom; }
    QLineEdit* nomEdit() const { return mNom; }

private:
    QLineEdit* mPrenom = nullptr;
    QLineEdit* mNom = nullptr;
};
