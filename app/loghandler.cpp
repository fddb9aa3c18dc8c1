#include "app/loghandler.h"

void logMessageHandler(QtMsgType, const QMessageLogContext&, const QString&)
{
}
