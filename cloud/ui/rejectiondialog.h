#pragma once

#include "cloud/cloudrefresh.h"

#include <QDialog>

// The notice "Rejet de commande" of a case the laboratory returned: the
// case, the patient and the laboratory, then the laboratory's reason as
// plain text (or that it gave none), and "Ok".
class RejectionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RejectionDialog(const CloudRefresh::Rejection& rejection, QWidget* parent = nullptr);
    ~RejectionDialog() override;
};

namespace CloudRefreshUi
{
// Gives the refresh its two windows: the rejection dialog, run modally, and
// the program's message box for the error notice.
void install(CloudRefresh& refresh);
} // namespace CloudRefreshUi
