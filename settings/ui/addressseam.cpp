/*
 * Holds the dialog function in a function-local static, created on first use, so it can be
 * installed from any static initialiser.
 */
#include "settings/ui/addressseam.h"

#include <QDebug>

namespace
{
AddressDialogFunction& installed()
{
    static AddressDialogFunction dialog;
    return dialog;
}
} // namespace

void setAddressDialog(AddressDialogFunction dialog)
{
    installed() = std::move(dialog);
}

int runAddressDialog(societe* company)
{
    if (!installed()) {
        qDebug() << "Settings : no address dialog in this build";
        return 0;
    }
    return installed()(company);
}
