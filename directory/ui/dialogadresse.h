#pragma once

class societe;

// Lets the user set the company's postal address and position on a map, and
// stores the confirmed one with the company, locally and on the cloud.
// 1 when an address was confirmed and stored, 0 otherwise.
int dialogAdresse(societe* company);

// How long the dialog waits for the map page before it opens without it.
void setDialogAdresseMapWaitForTests(int ms);
