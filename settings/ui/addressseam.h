#pragma once

#include <functional>

class societe;

// The company address dialog as the settings dialog and the first-run address
// step call it: 1 when the user confirmed an address (stored in the company
// record and the database), 0 otherwise. The main window installs the
// directory's dialog; until one is installed, nothing opens and 0 comes back.
using AddressDialogFunction = std::function<int(societe*)>;

void setAddressDialog(AddressDialogFunction dialog);
int runAddressDialog(societe* company);
