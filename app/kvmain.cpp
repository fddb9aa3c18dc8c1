#include "app/kvmain.h"

#include "app/localdbserver.h"
#include "app/loghandler.h"
#include "app/orvel_tane.h"
#include "app/qttranslation.h"
#include "app/signalcloser.h"
#include "cloud/notificationoutbox.h"
#include "core/constants.h"
#include "core/linkmeter.h"
#include "core/nomemory.h"
#include "core/threadpool.h"
#include "devices/mobilelinkthread.h"
#include "resources/resources.h"
#include "widgets/darkstyle.h"
#include "widgets/qmessageboxx.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QThreadPool>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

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
    loadQtTranslation(qtTranslator, choice.qtFile, choice.qtDir);
    if (!choice.appFile.isEmpty()) {
        appTranslator.load(choice.appFile);
        app.installTranslator(&appTranslator);
    }
    app.installTranslator(&qtTranslator);
    qDebug().noquote().nospace() << "language = " << choice.language;
}

QString programLockPath()
{
    const QString base = DocumentsBaseDir();
    QDir().mkpath(base);
    return base + QStringLiteral("KELVORANTE.lock");
}

bool takeProgramLock(QLockFile& lock)
{
    // Never stale by age: the program may run for months. A lock whose
    // program has ended (a crash) is taken over.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return true;
    qint64 pid = 0;
    QString host;
    QString appName;
    lock.getLockInfo(&pid, &host, &appName);
    qDebug() << "OTN : data folder locked by process" << pid;
    return false;
}

int kvMain(int argc, char** argv)
{
    // A termination signal from the very start waits in the handlers' pipe
    // until the window's close handling can take it.
    SignalCloser::installEarly();
    // Before the first log line creates the log in it.
    makeDataFolderPrivate(DocumentsBaseDir());
    qInstallMessageHandler(logMessageHandler);
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    // Every dialog is one of Qt's, a window of the program that its close
    // can end; the desktop's own dialogs are not.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // An exception out of an event's handling, on any thread (an allocation
    // that failed in Qt's code), ends the program there with one line, its
    // database server stopped (the abnormal end's hook, set once the server
    // is launched).
    KvGuardedApplication<QApplication> app(argc, argv);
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
    // One program per data folder: a second one would start a second server
    // on the same database files.
    QLockFile folderLock(programLockPath());
    if (!takeProgramLock(folderLock)) {
        qDebug() << "OTN : KELVORANTE is already open on this data folder, ending";
        qmessageboxx box;
        box.setWindowTitle(QCoreApplication::translate("Orvel_Tane", "Attention"));
        box.setText(QCoreApplication::translate("Orvel_Tane", "KELVORANTE est déjà ouvert."));
        box.exec();
        return Orvel_Tane::ExitFailure;
    }
    int code = 0;
    {
        Orvel_Tane window;
        signalCloser.setWindow(&window);
        // A signal taken while the window was being built has closed it
        // already, or the start-up could not go on.
        if (window.isStopped()) {
            code = window.exitCode();
        } else {
            window.show();
            window.setWindowTitle(QString::fromUtf8("KELVORANTE\u2122"));
            code = app.exec();
        }
    }
    // The window has gone and its server has stopped: a next start may run.
    folderLock.unlock();
    leaveWithoutWaitingForCloudCalls(code);
    return code;
}

void leaveWithoutWaitingForCloudCalls(int code)
{
    // The application's end would wait for every pool task, a cloud call
    // too until its time-out: those left running hold nothing of the
    // program's any more (their own copies and connections), so the process
    // ends without them. A notification mail under way is waited for a
    // while; one cut is kept and sent at the next start.
    NotificationOutbox::finishForClose();
    const bool network = kvNetworkPool()->waitForDone(LeaveGraceMs);
    // A phone link left running by its bounded stop would meet the static
    // destructors: the process ends without them too.
    if (QThreadPool::globalInstance()->waitForDone(LeaveGraceMs) && network && !MobileLinkThread::anyLeftRunning())
        return;
    qDebug() << "OTN : calls left running, the program ends without waiting for them";
    // A mail or an upload among them is taken back whole: the system would
    // pass its queued bytes on after the process, and its peer would keep
    // what the program never saw accepted (a notification mail is kept and
    // sent at the next start, a case's send is settled at the next refresh).
    if (const int links = KvLinkUnderWay::dropAllAtEnd())
        qWarning() << "OTN :" << links
                   << "mail(s) or upload(s) still under way at the end, taken back: their peers keep nothing of them";
    std::fflush(stdout);
    std::_Exit(code);
}
