#include "cloud/notificationoutbox.h"

#include "core/constants.h"
#include "core/privatefiles.h"
#include "core/threadpool.h"
#include "dispatch/smtp.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace
{
constexpr quint32 Magic = 0x4b564e4d; // "KVNM"
constexpr quint16 Version = 1;
const QString Suffix = QStringLiteral(".mail");

QMutex& fileMutex()
{
    static QMutex mutex;
    return mutex;
}
QMutex& runMutex()
{
    static QMutex mutex;
    return mutex;
}
std::atomic_bool lookAgain { false };
std::atomic_bool closing { false };
std::atomic_int running { 0 };

// The last way given to find an address: a run started without one (the
// program's start) uses the one a send gave meanwhile.
QMutex& resolverMutex()
{
    static QMutex mutex;
    return mutex;
}
NotificationOutbox::Resolver& lastResolver()
{
    static NotificationOutbox::Resolver resolver;
    return resolver;
}
NotificationOutbox::Resolver currentResolver()
{
    QMutexLocker lock(&resolverMutex());
    return lastResolver();
}

QString pathOf(uint idCloudFiche)
{
    return NotificationOutbox::folder() + QString::number(idCloudFiche) + Suffix;
}

bool read(const QString& path, NotificationOutbox::Mail* mail)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 magic = 0;
    quint16 version = 0;
    quint32 id = 0, lab = 0;
    qint32 attempts = 0;
    in >> magic >> version;
    if (magic != Magic || version != Version)
        return false;
    in >> id >> lab >> mail->address >> mail->subject >> mail->body >> attempts;
    if (in.status() != QDataStream::Ok || id == 0)
        return false;
    mail->idCloudFiche = id;
    mail->laboratory = lab;
    mail->attempts = attempts;
    return true;
}

bool sendOne(const NotificationOutbox::Mail& mail)
{
    const SmtpSettings account = SmtpSettings::notificationAccount();
    if (account.user.isEmpty() || account.server.isEmpty()) {
        qDebug() << "New fiche mail : no notification account in the settings, no mail sent";
        return false;
    }
    Smtp smtp(account);
    smtp.setMessage(mail.subject, mail.body);
    const bool sent = smtp.sendHtmlMail(mail.address);
    qDebug() << "New fiche mail address :" << sent;
    return sent;
}

// One pass over the kept mails; tried holds the cloud cases tried by this run.
int sendPass(QSet<uint>* tried)
{
    int sent = 0;
    const NotificationOutbox::Resolver resolve = currentResolver();
    for (NotificationOutbox::Mail mail : NotificationOutbox::kept()) {
        if (closing.load())
            break;
        if (tried->contains(mail.idCloudFiche))
            continue;
        if (mail.address.isEmpty()) {
            if (!resolve)
                continue;
            tried->insert(mail.idCloudFiche);
            const QString address = resolve(mail.laboratory);
            if (address.isEmpty()) {
                qDebug() << "New fiche mail : laboratory" << mail.laboratory << "has no address, no mail owed";
                NotificationOutbox::drop(mail.idCloudFiche);
                continue;
            }
            if (address == QLatin1String("error")) {
                qDebug() << "New fiche mail : the laboratory's address could not be read, the mail of cloud case"
                         << mail.idCloudFiche << "waits";
                continue;
            }
            mail.address = address;
            NotificationOutbox::keep(mail);
        }
        tried->insert(mail.idCloudFiche);
        if (sendOne(mail)) {
            NotificationOutbox::drop(mail.idCloudFiche);
            ++sent;
        } else if (++mail.attempts >= NotificationOutbox::MaxAttempts) {
            qWarning() << "New fiche mail : the mail of cloud case" << mail.idCloudFiche << "failed" << mail.attempts
                       << "times, given up";
            NotificationOutbox::drop(mail.idCloudFiche);
        } else {
            qDebug() << "New fiche mail : the mail of cloud case" << mail.idCloudFiche << "is kept for a later run";
            NotificationOutbox::keep(mail);
        }
    }
    return sent;
}
} // namespace

namespace NotificationOutbox
{
QString folder()
{
    return DocumentsBaseDir() + QStringLiteral("Notifications/");
}

bool keep(const Mail& mail)
{
    if (mail.idCloudFiche == 0)
        return false;
    QMutexLocker lock(&fileMutex());
    if (!kvMakePrivatePath(folder()))
        return false;
    const QString path = pathOf(mail.idCloudFiche);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_5_15);
    out << Magic << Version << quint32(mail.idCloudFiche) << quint32(mail.laboratory) << mail.address
        << mail.subject << mail.body << qint32(mail.attempts);
    if (out.status() != QDataStream::Ok || !file.commit()) {
        qWarning() << "New fiche mail : the mail of cloud case" << mail.idCloudFiche << "could not be kept";
        return false;
    }
    kvMakeOwnerOnly(path);
    return true;
}

QList<Mail> kept()
{
    QMutexLocker lock(&fileMutex());
    QFileInfoList files = QDir(folder()).entryInfoList({ QStringLiteral("*") + Suffix }, QDir::Files);
    std::sort(files.begin(), files.end(),
        [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    QList<Mail> mails;
    for (const QFileInfo& info : files) {
        Mail mail;
        if (read(info.filePath(), &mail) && info.fileName() == QString::number(mail.idCloudFiche) + Suffix)
            mails << mail;
        else
            qWarning() << "New fiche mail : unreadable kept mail" << info.fileName();
    }
    return mails;
}

void drop(uint idCloudFiche)
{
    QMutexLocker lock(&fileMutex());
    QFile::remove(pathOf(idCloudFiche));
}

int sendKept(const Resolver& resolve)
{
    int sent = 0;
    if (resolve) {
        QMutexLocker lock(&resolverMutex());
        lastResolver() = resolve;
    }
    lookAgain.store(true);
    // A caller that finds a run going leaves its mails to it: the run looks
    // again before it ends, and after it let go of the lock.
    while (lookAgain.load() && !closing.load() && runMutex().tryLock()) {
        ++running;
        QSet<uint> tried;
        while (lookAgain.exchange(false) && !closing.load())
            sent += sendPass(&tried);
        --running;
        runMutex().unlock();
    }
    return sent;
}

void sendKeptLater(const Resolver& resolve)
{
    if (closing.load())
        return;
    ++running;
    QtConcurrent::run(kvNetworkPool(), [resolve] {
        sendKept(resolve);
        --running;
    });
}

bool sending()
{
    return running.load() > 0;
}

bool finishForClose(int ms)
{
    // The runs under way send what is owed meanwhile; after that no mail
    // starts, and one still under way is left to the next start.
    QElapsedTimer waited;
    waited.start();
    while (running.load() > 0 && waited.elapsed() < ms)
        QThread::msleep(20);
    closing.store(true);
    if (running.load() > 0)
        qDebug() << "New fiche mail : a mail still runs at the close, it is kept for the next start";
    return running.load() == 0;
}

void reopen()
{
    closing.store(false);
}
} // namespace NotificationOutbox
