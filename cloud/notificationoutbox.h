#pragma once

#include "store/taskconnection.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// The new-case notification mails that this computer owes laboratories. A
// mail is kept on disk before the send is told done and stays kept until a
// mail server accepted its message (from that reply on it counts as sent,
// whatever becomes of the dialogue after): one that the program's end, a
// silent cloud or an unreachable mail server cut is sent by the next run over
// the kept mails (at the start, once the company's cloud account is known,
// and after each send), however many runs fail before. A mail that a server
// refuses for good stays kept too, and the window says so while it holds.
// One file per cloud case, so a case's mail is owed once. The folder and its
// files are this account's alone (they hold addresses): only its regular
// files are read, and none is written through a link. Any thread; one run
// sends at a time.
namespace NotificationOutbox
{
struct Mail {
    uint idCloudFiche = 0;
    uint laboratory = 0; // the laboratory's cloud id
    QString address; // empty until looked up on the cloud
    QString subject;
    QString body; // HTML
    int attempts = 0; // runs that could not send it
};

// How long the program's end waits for the mail under way.
constexpr int CloseGraceMs = 8000;

// The folder of the kept mails, in the data folder (the program's alone).
QString folder();
// Keeps mail (replacing a kept mail of the same cloud case); false when it
// could not be written.
bool keep(const Mail& mail);
// The kept mails, oldest first.
QList<Mail> kept();
void drop(uint idCloudFiche);

// A laboratory's mail address: empty when it has none, "error" when the
// cloud could not be read.
using Resolver = std::function<QString(uint laboratory)>;
// The addresses as a send reads them: on the cloud, with the company's
// account that cloud carries, on a connection of the calling thread's own.
// A value: the run may outlive the program's objects.
Resolver cloudAddresses(const DbConnectionParams& cloud);

// Sends every kept mail once: a mail without its address takes it from
// resolve (without one it waits for a run that has one); a mail the server
// took, or a laboratory without an address, is dropped; one that failed stays
// for a later run, one refused for good is said (teller()) and read with its
// laboratory's address again by the next run. A call while another run goes
// on makes that run look again and returns at once. Returns the mails sent by
// this call.
int sendKept(const Resolver& resolve = {});
// The same on a task of the network pool.
void sendKeptLater(const Resolver& resolve = {});
// Whether a run goes on.
bool sending();
// The program ends: waits up to ms for the runs under way (they send what
// is owed meanwhile), then no mail starts any more. True when none runs.
bool finishForClose(int ms = CloseGraceMs);
// Mails may start again (a new start in the same process: tests).
void reopen();

// What the window says of the kept mails: a notice while a mail server
// refuses one for good, withdrawn once no kept mail is refused with that
// text any more. Signals from any thread; made on first use, living on the
// application's thread.
class Teller : public QObject
{
    Q_OBJECT
signals:
    void told(const QString& text);
    void withdrawn(const QString& text);
};
Teller* teller();
} // namespace NotificationOutbox
