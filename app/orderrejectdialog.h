#pragma once

#include <QDialog>

class textEdit;

// The dialog "Rejet de commande" of a laboratory that turns down an order
// addressed to it: a note that the sender will be told, a reason to type
// (only its first 150 characters are sent), "Annuler" and "Valider".
class OrderRejectDialog : public QDialog
{
    Q_OBJECT
public:
    OrderRejectDialog();
    ~OrderRejectDialog() override;

    // The reason as typed, plain text.
    QString reason() const;

private:
    textEdit* reasonEdit = nullptr;
};
