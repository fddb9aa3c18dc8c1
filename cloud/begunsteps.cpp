/*
 * Keeps the records of begun steps in a small text file, one tab-separated line for each local
 * case. Every change reads the whole file, alters the list in memory and writes the whole file
 * back, under one mutex, so that two threads cannot overwrite each other's change. When the
 * reading fails, the change stops before the write. The problem found by the last reading is kept
 * beside the mutex, and problem() turns it into a sentence for the user.
 */
#include "cloud/begunsteps.h"

#include "core/constants.h"
#include "core/privatefiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace
{
// A record is one short line; the file holds the steps under way of one
// computer, a handful.
constexpr qint64 MaxFileBytes = 1 << 20;

// Not recursive: the public functions lock it once and the helpers expect it held, so none of them
// may call another locking function while holding it. It guards the threads of this process, not
// other processes.
QMutex& fileMutex()
{
    static QMutex mutex;
    return mutex;
}

QString trSteps(const char* text)
{
    return QCoreApplication::translate("BegunSteps", text);
}

// What was wrong with the file at its last reading; under fileMutex.
KvOwnFileProblem& lastProblem()
{
    static KvOwnFileProblem problem = KvOwnFileProblem::None;
    return problem;
}

const char* kindName(BegunStep::Kind kind)
{
    return kind == BegunStep::Kind::Ship ? "ship" : "finish";
}

// Written in UTC with milliseconds, so the same instant comes back whatever the time zone at the
// next reading. An invalid date becomes "-", which keeps the field from being empty.
QByteArray dateText(const QDateTime& date)
{
    return date.isValid() ? date.toUTC().toString(Qt::ISODateWithMs).toLatin1() : QByteArray("-");
}

// "-" is a valid field that stands for no date; any other text must parse, or the whole line is
// refused.
bool parseDate(const QByteArray& text, QDateTime* date)
{
    if (text == "-") {
        *date = QDateTime();
        return true;
    }
    *date = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    return date->isValid();
}

// Fails on empty text, on letters and on numbers too large for a uint, such as 4294967296.
bool parseId(const QByteArray& text, uint* id)
{
    bool ok = false;
    *id = text.toUInt(&ok);
    return ok;
}

// The records kept; false when the file cannot be read (it is then left as
// it is: nothing recorded is lost by a write over it). Under fileMutex.
bool readAll(QList<BegunStep>* steps)
{
    // Cleared first, so a failed reading hands back an empty list and not the caller's old one.
    steps->clear();
    QByteArray bytes;
    bool absent = false;
    const bool read = kvReadOwnFile(BegunSteps::path(), MaxFileBytes, &bytes, &absent, &lastProblem());
    if (!read) {
        qWarning().noquote() << "Cloud : the steps begun here could not be read from" << BegunSteps::path();
        return false;
    }
    for (const QByteArray& line : bytes.split('\n')) {
        // writeAll ends each record with a line feed, so the split yields an empty last part that
        // is no record.
        if (line.trimmed().isEmpty())
            continue;
        BegunStep step;
        // One malformed line is logged and skipped; the other records are still read.
        if (BegunSteps::fromLine(line, &step))
            steps->append(step);
        else
            qWarning() << "Cloud : a malformed line of the steps begun here is left out";
    }
    return true;
}

bool writeAll(const QList<BegunStep>& steps)
{
    QByteArray bytes;
    for (const BegunStep& step : steps)
        bytes += BegunSteps::toLine(step) + '\n';
    if (kvReplaceOwnFile(BegunSteps::path(), bytes))
        return true;
    qWarning().noquote() << "Cloud : the steps begun here could not be written to" << BegunSteps::path();
    return false;
}

// Returns the first match, or -1. begin() removes the record of the same case before it appends,
// so one match is enough.
int indexOf(const QList<BegunStep>& steps, uint idFiche)
{
    for (int i = 0; i < steps.size(); ++i)
        if (steps.at(i).idFiche == idFiche)
            return i;
    return -1;
}
} // namespace

bool BegunStep::operator==(const BegunStep& o) const
{
    return kind == o.kind && idFiche == o.idFiche && idCloudFiche == o.idCloudFiche && idCloudUser == o.idCloudUser
        && when == o.when && deliver == o.deliver && archived == o.archived;
}

namespace BegunSteps
{
QString path()
{
    return DocumentsBaseDir() + QStringLiteral("StepsBegun.txt");
}

QByteArray toLine(const BegunStep& step)
{
    // The field order must match fromLine. A finish of case 12, cloud case 340, user 7, with no
    // dates and no archive, gives finish, 12, 340, 7, -, -, - with tabs between.
    return QByteArray(kindName(step.kind)) + '\t' + QByteArray::number(step.idFiche) + '\t'
        + QByteArray::number(step.idCloudFiche) + '\t' + QByteArray::number(step.idCloudUser) + '\t'
        + dateText(step.when) + '\t' + dateText(step.deliver) + '\t' + (step.archived ? "archived" : "-");
}

bool fromLine(const QByteArray& line, BegunStep* step)
{
    // Trimming removes a carriage return at the end and cannot eat a field, because toLine leaves
    // none of them empty.
    const QList<QByteArray> fields = line.trimmed().split('\t');
    if (fields.size() != 7)
        return false;
    // Parsed into a local record, so *step is unchanged when the line is refused.
    BegunStep read;
    if (fields.at(0) == "ship")
        read.kind = BegunStep::Kind::Ship;
    else if (fields.at(0) == "finish")
        read.kind = BegunStep::Kind::Finish;
    else
        return false;
    // Both case ids must be non-zero, while a user id of 0 is accepted: of() returns such a record
    // for any user.
    if (!parseId(fields.at(1), &read.idFiche) || !parseId(fields.at(2), &read.idCloudFiche)
        || !parseId(fields.at(3), &read.idCloudUser) || read.idFiche == 0 || read.idCloudFiche == 0
        || !parseDate(fields.at(4), &read.when) || !parseDate(fields.at(5), &read.deliver))
        return false;
    if (fields.at(6) == "archived")
        read.archived = true;
    else if (fields.at(6) != "-")
        return false;
    *step = read;
    return true;
}

bool begin(const BegunStep& step)
{
    QMutexLocker lock(&fileMutex());
    QList<BegunStep> steps;
    if (!readAll(&steps))
        return false;
    const int found = indexOf(steps, step.idFiche);
    // The old record goes and the new one is appended, so the file stays in the order in which the
    // steps began.
    if (found >= 0)
        steps.removeAt(found);
    steps.append(step);
    return writeAll(steps);
}

// change applied to the record of local case idFiche, the file written
// again; true when there is no such record.
template <typename Change> bool changeRecord(uint idFiche, Change change)
{
    // Held from the reading to the writing; released in between, a change by another thread could
    // be lost.
    QMutexLocker lock(&fileMutex());
    QList<BegunStep> steps;
    if (!readAll(&steps))
        return false;
    const int found = indexOf(steps, idFiche);
    if (found < 0)
        return true;
    // The callback gets the list and the index, so the same code serves both to edit a record and
    // to remove it.
    change(&steps, found);
    return writeAll(steps);
}

bool markArchived(uint idFiche)
{
    return changeRecord(idFiche, [](QList<BegunStep>* steps, int i) { (*steps)[i].archived = true; });
}

bool end(uint idFiche)
{
    return changeRecord(idFiche, [](QList<BegunStep>* steps, int i) { steps->removeAt(i); });
}

QList<BegunStep> of(uint idCloudUser, bool* readable)
{
    QMutexLocker lock(&fileMutex());
    QList<BegunStep> steps;
    const bool read = readAll(&steps);
    // The flag is needed because an unreadable file and a file without records both give an empty
    // list.
    if (readable)
        *readable = read;
    QList<BegunStep> mine;
    for (const BegunStep& step : qAsConst(steps))
        // A step begun for a copy already gone knew no user: any user's.
        if (idCloudUser == 0 || step.idCloudUser == idCloudUser || step.idCloudUser == 0)
            mine.append(step);
    return mine;
}

QString problem()
{
    KvOwnFileProblem found = KvOwnFileProblem::None;
    {
        // The value is copied under the lock, which is released before the text is translated and
        // put together.
        QMutexLocker lock(&fileMutex());
        found = lastProblem();
    }
    QString why;
    // The switch has no default, so a compiler can warn when a new kind of problem has no text
    // here.
    switch (found) {
    case KvOwnFileProblem::None:
        return QString();
    case KvOwnFileProblem::Link:
        why = trSteps("c'est un lien, pas un fichier");
        break;
    case KvOwnFileProblem::OtherAccount:
        why = trSteps("il appartient à un autre compte");
        break;
    case KvOwnFileProblem::NotAFile:
        why = trSteps("ce n'est pas un fichier");
        break;
    case KvOwnFileProblem::TooLarge:
        why = trSteps("il est trop grand");
        break;
    case KvOwnFileProblem::Unreadable:
        why = trSteps("il ne peut pas être lu");
        break;
    }
    // Both markers are filled in one pass, so a percent sign and digit in the path are not taken
    // for a marker.
    return trSteps("Le fichier des étapes en cours %1 ne peut pas être lu : %2.").arg(path(), why);
}

bool find(uint idFiche, BegunStep* step)
{
    QMutexLocker lock(&fileMutex());
    QList<BegunStep> steps;
    // An unreadable file leaves the list empty and gives the same answer as no record; of() tells
    // the two apart.
    readAll(&steps);
    const int found = indexOf(steps, idFiche);
    if (found >= 0 && step)
        *step = steps.at(found);
    return found >= 0;
}
} // namespace BegunSteps
