#include "cloud/notificationoutbox.h"

#include "core/constants.h"
#include "core/logtext.h"
#include "core/privatefiles.h"
#include "core/threadpool.h"
#include "dispatch/smtp.h"
#include "store/statementrunner.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The last way given to find an address (the start's or a send's): a run
// started without one uses it.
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

// Whether the folder of the kept mails is a folder of this account's, not a
// link to one elsewhere.
bool isOwnFolder()
{
    struct stat st;
    const QByteArray name = QFile::encodeName(QDir::cleanPath(NotificationOutbox::folder()));
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Opens path for reading when it is a regular file of this account's, never
// through a link; -1 otherwise. A kept mail that others could read is made
// owner-only.
int openOwnFile(const QString& path, struct stat* st)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    if ((st->st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    return fd;
}

bool read(int fd, NotificationOutbox::Mail* mail)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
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

// The notices told, by cloud case.
QMutex& toldMutex()
{
    static QMutex mutex;
    return mutex;
}
QHash<uint, QString>& toldFor()
{
    static QHash<uint, QString> told;
    return told;
}

// Withdraws the notice of the cloud case, once no other kept mail holds it.
void withdraw(uint idCloudFiche)
{
    QString text;
    {
        QMutexLocker lock(&toldMutex());
        text = toldFor().take(idCloudFiche);
        if (text.isEmpty() || toldFor().values().contains(text))
            return;
    }
    emit NotificationOutbox::teller()->withdrawn(text);
}

void tell(uint idCloudFiche, const QString& text)
{
    QString gone;
    {
        QMutexLocker lock(&toldMutex());
        const QString before = toldFor().value(idCloudFiche);
        toldFor().insert(idCloudFiche, text);
        if (!before.isEmpty() && before != text && !toldFor().values().contains(before))
            gone = before;
    }
    if (!gone.isEmpty())
        emit NotificationOutbox::teller()->withdrawn(gone);
    emit NotificationOutbox::teller()->told(text);
}

// What the window says of a refusal for good, as the side's it is: the
// program's own notification account (or its server), the laboratory's
// address, or the message.
QString refusedText(SmtpRefused side, const QString& address, const QString& reply)
{
    switch (side) {
    case SmtpRefused::Sender:
        return QCoreApplication::translate("NotificationOutbox",
            "Le serveur de messagerie a refusé le compte qui envoie les mails d'avertissement des nouvelles fiches "
            "(« %1 ») : ces mails sont conservés et seront envoyés une fois ce compte accepté, au prochain envoi "
            "d'une fiche ou au prochain démarrage.")
            .arg(reply);
    case SmtpRefused::Recipient:
        return QCoreApplication::translate("NotificationOutbox",
            "Le serveur de messagerie a refusé l'adresse du laboratoire %1 pour le mail d'avertissement d'une "
            "nouvelle fiche (« %2 ») : il est conservé et sera envoyé à l'adresse que le laboratoire aura alors sur "
            "le cloud, au prochain envoi d'une fiche ou au prochain démarrage.")
            .arg(address, reply);
    case SmtpRefused::Message:
    case SmtpRefused::None:
        break;
    }
    return QCoreApplication::translate("NotificationOutbox",
        "Le serveur de messagerie a refusé le mail d'avertissement d'une nouvelle fiche destiné à %1 (« %2 ») : il "
        "est conservé et sera de nouveau envoyé au prochain envoi d'une fiche ou au prochain démarrage.")
        .arg(address, reply);
}

// Whose a refusal is, for the log.
const char* sideName(SmtpRefused side)
{
    switch (side) {
    case SmtpRefused::Sender:
        return "the notification account";
    case SmtpRefused::Recipient:
        return "the laboratory's address";
    case SmtpRefused::Message:
        return "the message";
    case SmtpRefused::None:
        break;
    }
    return "the mail";
}

enum class Outcome { Accepted, Refused, Failed };

Outcome sendOne(const NotificationOutbox::Mail& mail, QString* refusal, SmtpRefused* side)
{
    const SmtpSettings account = SmtpSettings::notificationAccount();
    if (account.user.isEmpty() || account.server.isEmpty()) {
        qDebug() << "New fiche mail : no notification account in the settings, no mail sent";
        return Outcome::Failed;
    }
    Smtp smtp(account);
    smtp.setMessage(mail.subject, mail.body);
    // Sent from the server's acceptance on: the program's end may come
    // before the dialogue's, and the mail must not go a second time.
    bool accepted = false;
    QObject::connect(
        &smtp, &Smtp::sendSuccess, &smtp,
        [&accepted, &mail] {
            accepted = true;
            NotificationOutbox::drop(mail.idCloudFiche);
        },
        Qt::DirectConnection);
    const bool sent = smtp.sendHtmlMail(mail.address);
    qDebug() << "New fiche mail address :" << (sent || accepted);
    if (sent || accepted)
        return Outcome::Accepted;
    *refusal = smtp.refusal();
    *side = smtp.refusedSide();
    return refusal->isEmpty() ? Outcome::Failed : Outcome::Refused;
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
        QString refusal;
        SmtpRefused side = SmtpRefused::None;
        const Outcome outcome = sendOne(mail, &refusal, &side);
        if (outcome == Outcome::Accepted) {
            ++sent;
            continue;
        }
        ++mail.attempts;
        if (outcome == Outcome::Refused) {
            qWarning().noquote() << "New fiche mail : the mail server refused" << sideName(side)
                                 << "of the mail of cloud case" << mail.idCloudFiche << "for good:" << refusal
                                 << "; it stays kept";
            tell(mail.idCloudFiche, refusedText(side, mail.address, refusal));
            // The next run reads its laboratory's address again: one
            // corrected on the cloud meanwhile gets the mail.
            if (side == SmtpRefused::Recipient)
                mail.address.clear();
        } else {
            qDebug() << "New fiche mail : the mail of cloud case" << mail.idCloudFiche
                     << "is kept for a later run, runs that could not send it:" << mail.attempts;
        }
        NotificationOutbox::keep(mail);
        // The account refused would be refused for every mail: the others
        // wait for a later run rather than log in again and again.
        if (outcome == Outcome::Refused && side == SmtpRefused::Sender)
            break;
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
    if (!kvMakePrivatePath(folder()) || !isOwnFolder()) {
        qWarning() << "New fiche mail : the folder of the kept mails is not a folder of this account's";
        return false;
    }
    // Written whole beside it (owner-only from its creation), then put in
    // its place: a link at its name is replaced, never written through.
    QTemporaryFile file(folder() + QStringLiteral(".keep-XXXXXX"));
    bool kept = file.open();
    if (kept) {
        QDataStream out(&file);
        out.setVersion(QDataStream::Qt_5_15);
        out << Magic << Version << quint32(mail.idCloudFiche) << quint32(mail.laboratory) << mail.address
            << mail.subject << mail.body << qint32(mail.attempts);
        kept = out.status() == QDataStream::Ok && file.flush() && ::fsync(file.handle()) == 0
            && ::rename(QFile::encodeName(file.fileName()).constData(),
                   QFile::encodeName(pathOf(mail.idCloudFiche)).constData())
                == 0;
    }
    if (!kept) {
        qWarning() << "New fiche mail : the mail of cloud case" << mail.idCloudFiche << "could not be kept";
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

QList<Mail> kept()
{
    QMutexLocker lock(&fileMutex());
    if (!isOwnFolder())
        return {};
    struct Found {
        Mail mail;
        struct timespec modified;
    };
    QList<Found> found;
    for (const QString& name : QDir(folder()).entryList({ QStringLiteral("*") + Suffix }, QDir::Files | QDir::System)) {
        struct stat st;
        const int fd = openOwnFile(folder() + name, &st);
        if (fd < 0) {
            qWarning() << "New fiche mail : not a file of this account's, left alone:" << logExcerpt(name);
            continue;
        }
        Found one { Mail(), st.st_mtim };
        if (read(fd, &one.mail) && name == QString::number(one.mail.idCloudFiche) + Suffix)
            found << one;
        else
            qWarning() << "New fiche mail : unreadable kept mail" << logExcerpt(name);
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::make_pair(a.modified.tv_sec, a.modified.tv_nsec)
            < std::make_pair(b.modified.tv_sec, b.modified.tv_nsec);
    });
    QList<Mail> mails;
    for (const Found& one : found)
        mails << one.mail;
    return mails;
}

void drop(uint idCloudFiche)
{
    {
        QMutexLocker lock(&fileMutex());
        // The name goes (a link would go itself, never what it points to).
        QFile::remove(pathOf(idCloudFiche));
    }
    withdraw(idCloudFiche);
}

Resolver cloudAddresses(const DbConnectionParams& cloud)
{
    return [cloud](uint laboratory) {
        StatementRunner db(
            cloud, QStringLiteral("cloudtmpNotificationMail%1").arg(quintptr(QThread::currentThreadId())));
        if (!db.isOpen())
            return QStringLiteral("error");
        bool ran = false;
        const SqlRows rows = db.select(QStringLiteral("SELECT mail FROM societe WHERE idSocieteCloud = :idSociete"),
            { { QStringLiteral(":idSociete"), laboratory } }, &ran);
        if (!ran)
            return QStringLiteral("error");
        return rows.isEmpty() ? QString() : rows.first().value(0).toString();
    };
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
    kvPoolRun("the kept notifications' send", kvNetworkPool(), [resolve] {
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
        qDebug() << "New fiche mail : a mail still runs at the close; unless its server accepted it, it is kept for "
                    "the next start";
    return running.load() == 0;
}

void reopen()
{
    closing.store(false);
}

Teller* teller()
{
    static Teller* const made = [] {
        auto* t = new Teller;
        if (QCoreApplication* app = QCoreApplication::instance())
            t->moveToThread(app->thread());
        return t;
    }();
    return made;
}
} // namespace NotificationOutbox
