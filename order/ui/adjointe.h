#pragma once

#include "order/adjointeorder.h"

#include <QByteArray>
#include <QStringList>
#include <QWidget>

namespace Ui
{
class adjointe;
}

// The removable prosthesis order form: its controls hold the order, every change emits
// the whole record (kinds 2 and 22).
class adjointe : public QWidget
{
    Q_OBJECT

public:
    explicit adjointe(QWidget* parent = nullptr);
    ~adjointe() override;

    bool requiredFieldsFilled() const;
    // The order documents paint the form without its page buttons.
    void hideSlideButtons();

    // The values the controls show.
    AdjointeOrder order() const;

signals:
    void sendCommandeChange(QByteArray commande);

public slots:
    void initialized();
    void resineChange(int state);
    void OcclFortC();
    void OcclMoyenC();
    void OcclFaibleC();
    void provChange(int state);
    void metalChange(int state);
    void centreplaChange(int state);
    void PEIplaChange(int state);
    void comboTypeDentsChange(int num);
    void comboAlliageChange(int num);
    QStringList toStringList();
    void fromStringList(const QStringList& commande);
    QStringList sendPrinterInfo();
    void commandeChange();
    void setComplete();
    bool isComplete();
    void setMinimum();
    bool isMinimum();

private:
    void cleanFreeTexts();
    void occlusionClicked(int code);

    Ui::adjointe* ui;
};
