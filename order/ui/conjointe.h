#pragma once

#include "order/conjointeorder.h"

#include <QByteArray>
#include <QStringList>
#include <QWidget>

class QAbstractButton;

namespace Ui
{
class conjointe;
}

// The fixed prosthesis order form: its controls hold the order, every change emits the
// whole record (kinds 1 and 11).
class conjointe : public QWidget
{
    Q_OBJECT

public:
    explicit conjointe(QWidget* parent = nullptr);
    ~conjointe() override;

    bool requiredFieldsFilled() const;
    // The order documents paint the form without its page buttons.
    void hideSlideButtons();

    // The values the controls show.
    ConjointeOrder order() const;

signals:
    void sendCommandeChange(QByteArray commande);

public slots:
    void moignonChange(int i);
    void pilierChange();
    void barreTransChange();
    void commandeChange();
    void initialize();
    void comboFormeInterChange(int num);
    void comboBandeauChange(int num);
    void comboTypeProtChange(int num);
    void comboMoignonChange(int);
    void comboAlliageChange(int num);
    void ImplantoChange();
    QStringList toStringList();
    void fromStringList(const QStringList& commande);
    QStringList sendPrinterInfo();
    void setComplete();
    bool isComplete();
    void setMinimum();
    bool isMinimum();
    void OcclFaibleC();
    void OcclMoyenC();
    void OcclFortC();
    void PDCfaibleC();
    void PDCmoyenC();
    void PDCFortC();

private:
    // The type index the rules read: -1 for the free type.
    int typeIndex() const;
    void moignonColourRule();
    void rowClicked(QAbstractButton* clicked, QAbstractButton* a, QAbstractButton* b);

    Ui::conjointe* ui;
};
