#pragma once

#include <QDialog>

class QLineEdit;

// "Patient": the first name and the surname of a case's patient. Each field
// starts empty with the current name as its placeholder and takes at most 25
// characters; a field left empty, or holding only blanks, keeps the current
// name. The person's own answers (Valider, the window button, Escape) take
// what was typed; a close by the program (the program ending) is a cancel.
class PatientNameDialog : public QDialog
{
    Q_OBJECT

public:
    PatientNameDialog(const QString& prenom, const QString& nom, QWidget* parent = nullptr);

    // Whether the person answered with a name typed into at least one of the
    // two fields: never after a close by the program.
    bool changed() const;
    // The names after the dialog: typed text, else the current name.
    QString prenom() const;
    QString nom() const;

    QLineEdit* prenomEdit() const { return mPrenom; }
    QLineEdit* nomEdit() const { return mNom; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool closedByProgram = false;
    QLineEdit* mPrenom = nullptr;
    QLineEdit* mNom = nullptr;
};
