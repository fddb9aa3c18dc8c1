#pragma once

#include <QDialog>

namespace Ui
{
class EcartTeinteInfo;
}

// "Information" about the shade-difference tool: the difference scale and
// the two colour spaces the tool shows its values in.
class EcartTeinteInfo : public QDialog
{
    Q_OBJECT

public:
    explicit EcartTeinteInfo(QWidget* parent = nullptr);
    ~EcartTeinteInfo() override;

private:
    Ui::EcartTeinteInfo* ui;
};
