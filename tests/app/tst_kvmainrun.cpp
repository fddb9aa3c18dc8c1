// Runs the whole process entry once: it must install the log, prepare the
// application and show its window; closing the window ends it with 0.
#include "app/kvmain.h"
#include "app/loghandler.h"
#include "core/config.h"
#include "core/constants.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/loopbackports.h"
#include "tests/support/testhome.h"
#include "widgets/darkstyle.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>

namespace
{

QStringList failures;

void check(bool ok, const char* what)
{
    if (!ok)
        failures.append(QString::fromLatin1(what));
}

int modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Runs inside the event loop of kvMain, once the window is up.
void inspectAndClose()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    check(app != nullptr, "a QApplication runs");
    check(qgetenv("QT_AUTO_SCREEN_SCALE_FACTOR") == "1", "QT_AUTO_SCREEN_SCALE_FACTOR is 1");
    check(app && app->styleSheet() == darkMenuStyle(), "menu style set");
    check(!QGuiApplication::quitOnLastWindowClosed(), "closing windows does not quit");

    QMainWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* mw = qobject_cast<QMainWindow*>(w))
            window = mw;
    }
    check(window != nullptr, "a main window exists");
    check(window && window->isVisible(), "the window is shown");
    check(window && window->windowTitle() == QString::fromUtf8("KELVORANTE\u2122"), "window title");

    // A first start: the settings, which hold secrets, were made the
    // account's alone whatever the umask.
    const QString settings = QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).fileName();
    check(modeOf(settings) == 0600, "settings file owner-only after a first start");
    check(modeOf(QFileInfo(settings).absolutePath()) == 0700, "settings folder owner-only after a first start");

    qDebug("kvmainrun marker");
    QFile log(logFilePath());
    check(log.open(QIODevice::ReadOnly), "kv.log written");
    const QByteArray content = log.readAll();
    check(content.contains(" - language = "), "language logged");
    check(content.contains(" - kvmainrun marker\n"), "messages reach kv.log");

    if (window)
        window->close();
    else
        QCoreApplication::exit(3);
}

// The splash may run events inside the window's constructor: wait for the
// window that the process entry has shown and titled, on the event loop's
// first turn.
void inspectWhenShown()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) && w->windowTitle() == QString::fromUtf8("KELVORANTE\u2122")) {
            inspectAndClose();
            return;
        }
    }
    QTimer::singleShot(0, &inspectWhenShown);
}

void scheduleInspection()
{
    // The camera links and the phones' server on free loopback ports: the
    // default ones may be held by another program of the machine (the
    // window would then wait in its "port busy" box), and no discovery
    // leaves the machine.
    using KvConfig::Key;
    KvConfig::set(Key::WifiBroadcastAddress, QStringLiteral("127.0.0.1"));
    for (Key key : { Key::WifiCommandPort, Key::WifiReplyPort, Key::WifiDataPort })
        KvConfig::set(key, freeLoopbackTcpUdpPort());
    FakeMobileApp::useLoopbackPort();
    QTimer::singleShot(0, &inspectWhenShown);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scheduleInspection)

int main(int argc, char** argv)
{
    TestHome::setUp();
    // The usual umask: a file made with it is readable by every account.
    ::umask(022);
    const int code = kvMain(argc, argv);
    qInstallMessageHandler(nullptr);
    for (const QString& f : failures)
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(f));
    std::fprintf(stderr, "kvMain returned %d\n", code);
    return failures.isEmpty() && code == 0 ? 0 : 1;
}
