#pragma once

#include <QString>

class Smtp;

// The settings dialog's account check: sends the test mail on the calling
// thread, then shows the "Adresse Email valide" or "Adresse Email invalide"
// box (modal, no icon). Returns whether the server accepted the mail.
bool sendTestMailWithResultBox(Smtp& smtp, const QString& to);

// The result box alone.
void showTestMailResult(bool success);
