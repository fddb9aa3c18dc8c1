/*
 * Shows the optional address step; both ways forward end in accept(), so the dialog's result does
 * not tell an added address from a skipped one.
 */
#include "settings/ui/firstopennext.h"
#include "ui_firstopennext.h"

#include "settings/ui/addressseam.h"

FirstOpenNext::FirstOpenNext(societe* company, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::FirstOpenNext)
    , mSociete(company)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Configuration du compte"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/LOGO KELVORANTE SOFT version b blanche.png")));
    connect(ui->cbAddr, &QAbstractButton::clicked, this, &FirstOpenNext::ajoutAddr);
    connect(ui->butSuiv2, &QAbstractButton::clicked, this, &FirstOpenNext::butSuiv2);
}

FirstOpenNext::~FirstOpenNext()
{
    delete ui;
}

void FirstOpenNext::ajoutAddr()
{
    // Cancelling the address dialog leaves this step open, to try again or skip.
    if (runAddressDialog(mSociete) == 1)
        accept();
}

void FirstOpenNext::butSuiv2()
{
    accept();
}
