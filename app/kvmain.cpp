#include "app/kvmain.h"

#include "app/loghandler.h"
#include "resources/resources.h"

#include <QApplication>
#include <QMainWindow>

int kvMain(int argc, char** argv)
{
    qInstallMessageHandler(logMessageHandler);
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    kvInitResources();
    QMainWindow w;
    w.setWindowTitle(QString::fromUtf8("KELVORANTE\u2122"));
    w.resize(1024, 700);
    w.show();
    return app.exec();
}
