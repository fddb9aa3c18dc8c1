#pragma once

#include <QString>
#include <QtGlobal>

// Appends every message of the Qt debug stream, whatever its level, to
// "KELVORANTE/BDD/kv.log" under the Documents folder and echoes it to stdout.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
