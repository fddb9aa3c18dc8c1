#pragma once

#include <QList>
#include <QString>

#include <functional>

// The new-case notification mails that this computer owes laboratories. A
// mail is kept on disk before the send is told done and removed once the
// mail server took it: one that the program's end, a silent cloud or an
// unreachable mail server cut is sent by the next run over the kept mails
// (at the next start, and after each send). One file per cloud case, so a
// case's mail is owed once. Any thread; one run sends at a time.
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

// A mail that fails this many runs is given up (logged).
constexpr int MaxAttempts = 30;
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

// Sends every kept mail once: a mail without its address takes it from
// resolve (without one it waits for a run that has one); a mail the server
// took, or a laboratory without an address, is dropped; a failed one stays
// for a later run. A call while another run goes on makes that run look
// again and returns at once. Returns the mails sent by this call.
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
} // namespace NotificationOutbox
