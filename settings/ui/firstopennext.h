#pragma once

#include <QDialog>

class societe;

namespace Ui
{
class FirstOpenNext;
}

// The first-run address step: "Ajouter une adresse" opens the company address
// dialog (the step ends when an address was confirmed), "Ignorer" ends it.
class FirstOpenNext : public QDialog
{
    Q_OBJECT
public:
    FirstOpenNext(societe* company, QWidget* parent = nullptr);
    ~FirstOpenNext() override;

public slots:
    void ajoutAddr();
    void butSuiv2();

private:
    Ui::FirstOpenNext* ui;
    societe* mSociete;
};
