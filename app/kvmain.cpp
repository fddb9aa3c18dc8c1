#include "app/kvmain.h"

#include "app/loghandler.h"
#include "app/orvel_tane.h"
#include "app/signalcloser.h"
#include "resources/resources.h"
#include "widgets/darkstyle.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

TranslationChoice chooseTranslations(const QString& localeName, const QString& langDir, const QString& qtDir)
{
    TranslationChoice choice;
    choice.language = localeName.section(QLatin1Char('_'), 0, 0);
    choice.qtFile = QStringLiteral("qt_") + localeName;
    choice.qtDir = qtDir;
    if (choice.language == QLatin1String("fr"))
        return choice;

    const QFileInfoList entries = QDir(langDir).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.baseName() == choice.language)
            choice.appFile = langDir + QLatin1Char('/') + entry.fileName();
    }
    if (choice.appFile.isEmpty()) {
        choice.appFile = langDir + QStringLiteral("/en.qm");
        choice.qtFile = QStringLiteral("qt_en");
    }
    return choice;
}

void installTranslators(
    QCoreApplication& app, const TranslationChoice& choice, QTranslator& appTranslator, QTranslator& qtTranslator)
{
    qtTranslator.load(choice.qtFile, choice.qtDir);
    if (!choice.appFile.isEmpty()) {
        appTranslator.load(choice.appFile);
        app.installTranslator(&appTranslator);
    }
    app.installTranslator(&qtTranslator);
    qDebug().noquote().nospace() << "language = " << choice.language;
}

int kvMain(int argc, char** argv)
{
    qInstallMessageHandler(logMessageHandler);
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    kvInitResources();
    app.setStyleSheet(darkMenuStyle());
    QGuiApplication::setQuitOnLastWindowClosed(false);

    QTranslator appTranslator;
    QTranslator qtTranslator;
    installTranslators(app,
        chooseTranslations(QLocale::system().name(), QCoreApplication::applicationDirPath() + QStringLiteral("/lang"),
            QStringLiteral("./translations")),
        appTranslator, qtTranslator);

    // Closing the main window stops everything and ends the event loop; a
    // termination signal closes it the same way, also one that arrives while
    // the window is being built.
    SignalCloser signalCloser;
    Orvel_Tane window;
    signalCloser.setWindow(&window);
    window.show();
    window.setWindowTitle(QString::fromUtf8("KELVORANTE\u2122"));
    return app.exec();
}
