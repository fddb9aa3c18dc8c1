#include "widgets/desktopopener.h"

#include "core/logtext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace
{
// A file's address names a patient, whose name may come from a peer: it
// reaches the log as an excerpt.
QString loggedAddress(const QUrl& url)
{
    return logExcerpt(url.isLocalFile() ? url.toLocalFile() : url.toDisplayString(), MaxLoggedTextChars);
}

void tellLater(std::function<void(bool)> told, bool opened)
{
    if (told)
        QMetaObject::invokeMethod(
            qApp, [told = std::move(told), opened] { told(opened); }, Qt::QueuedConnection);
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// The opener runs until the program it starts has taken the URL, or longer
// when that program stays in its foreground. The process object has no
// parent: it goes once the opener has ended, and at the program's end it is
// left alone, so a reader still open is not killed with it.
bool startOpenerProgram(const QUrl& url, const std::function<void(bool)>& told)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return false;
    auto* opener = new QProcess;
    opener->setProgram(program);
    opener->setArguments({ url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded) });
    opener->setStandardInputFile(QProcess::nullDevice());
    // Its messages go where the program's own go; nothing is kept unread.
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    auto done = [opener, told, url](bool opened, const QString& why) {
        opener->disconnect();
        opener->deleteLater();
        if (!opened)
            qWarning().noquote() << "Desktop opener : nothing opened" << loggedAddress(url) << "-"
                                 << logExcerpt(why, MaxLoggedTextChars);
        tellLater(told, opened);
    };
    QObject::connect(opener, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), opener,
        [done](int code, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit)
                done(false, QStringLiteral("the opener stopped"));
            else
                done(code == 0, QStringLiteral("the opener ended with %1").arg(code));
        });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, done](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            done(false, opener->errorString());
    });
    opener->start();
    return true;
}
#endif
} // namespace

void runDesktopOpener(const QUrl& url, std::function<void(bool opened)> told)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (startOpenerProgram(url, told))
        return;
#endif
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        qWarning().noquote() << "Desktop opener : nothing opened" << loggedAddress(url);
    tellLater(std::move(told), opened);
}
