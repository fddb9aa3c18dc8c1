/*
 * Shows a fixed information dialog built from its form, without the title bar's help button.
 */
#include "editor/ui/ecartteinteinfo.h"

#include "ui_ecartteinteinfo.h"

EcartTeinteInfo::EcartTeinteInfo(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::EcartTeinteInfo)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

EcartTeinteInfo::~EcartTeinteInfo()
{
    delete ui;
}
