#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>

// The deadlines of orders exchanged through the cloud, as the case list
// applies them at each page build: which row gets the clock icon and a
// warning, and which one changes state by itself (rejected, validated,
// archived) or waits for the laboratory's decision. Days are counted from the
// row's last cloud change to the cloud's date; without a cloud date nothing
// fires, so a wrong computer clock or an offline start never changes a case.
//
//     const int days = OrderDeadlines::dayCount(row.dateModif, cloudDate);
//     const auto side = OrderDeadlines::sideOf(ownSent, row.send, row.idCloudUser2);
//     const auto d = OrderDeadlines::decide(limits, row.avancement, side, days, newer, cloudDate.isValid());
//     if (d.warning != OrderDeadlines::Warning::None)
//         banner->addMessageWarning(OrderDeadlines::warningText(d.warning, row.idFiche, d.daysLeft), 4);
namespace OrderDeadlines
{

// Day counts of the rules (the main window's members hold the same values).
struct Limits {
    int alerteAcceptation = 3; // received, untaken: warning from this day on
    int delaiAcceptation = 10; // received, untaken: decision (or rejection of a newer case)
    int delaiRealisation = 30; // untaken: rejection; taken: validation
    int alerteRealisation = 15; // taken: warning from this day on
    int alerteValidation = 5; // shipped, at the practice: warning from this day on
    int delaiValidation = 10; // shipped, at the practice: archiving
};

// Where a row stands for the own company.
enum class Side {
    Sent, // the own company sent the case (the practice)
    Received, // received by the own company, fetched, taken by no user yet
    Taken, // received, a user of the own company has taken it (or any other received row)
};
// ownSent: the row's sending company is the own company.
Side sideOf(bool ownSent, int send, uint idCloudUser2);

enum class Action {
    None,
    Warn, // clock icon and the warning
    Decide, // clock icon, then the laboratory decides in the box "Nouvelle commande"
    Reject, // clock icon, then back to the sender at once
    RejectUnderBar, // back to the sender under the loading bar
    Validate, // archive PDF, shipped with today as delivery date
    Archive, // archive PDF, finished and removed
};

enum class Warning { None, W1, W2, W3, W4, W5 };

struct Decision {
    Action action = Action::None;
    Warning warning = Warning::None;
    int daysLeft = 0; // for W1, W2, W4
    bool clockIcon = false;

    bool operator==(const Decision& o) const
    {
        return action == o.action && warning == o.warning && daysLeft == o.daysLeft && clockIcon == o.clockIcon;
    }
};

// The rule for a row in state avancement (only 1 and 2 have rules), its side,
// its day count, whether a newer software made it, and whether the cloud's
// date is known (no rule fires without it).
Decision decide(const Limits& limits, int avancement, Side side, int days, bool newer, bool dateKnown);

// Days from the date part of the last change (UTC) to reference; 0 when either is unknown.
int dayCount(const QDateTime& dateModifUtc, const QDate& reference);

// The banner text of a warning for case idFiche.
QString warningText(Warning warning, uint idFiche, int daysLeft);
// The realisation note of every automatic rejection.
QString rejectionReason();
// The loading bar's text while case idFiche is rejected.
QString processingText(uint idFiche);

// The kinds of change one page build records, by case id.
enum Change { Rejected = 0, Validated = 1, Archived = 2 };
// The text of the closing box for the changes of one build (ascending ids,
// one line per kind that has some), 48 blanks at the end.
QString summaryText(const QMap<int, int>& changes);

// The clock of the automatic changes (the validation's delivery date); a test
// may stand in for it. An empty function gives back the system clock.
QDateTime now();
QDate today();
void setClock(std::function<QDateTime()> clock);

} // namespace OrderDeadlines
