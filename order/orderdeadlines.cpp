/*
 * Works out what an exchanged order's age means for it and builds the texts that tell the user.
 * sideOf and dayCount prepare the input of decide, which returns an action and changes nothing
 * itself; the caller carries it out. A Warn decision brings the warning and days left that
 * warningText needs. now and today read a replaceable clock, which decide never consults, since it
 * gets its day count from the caller.
 */
#include "order/orderdeadlines.h"

#include <QCoreApplication>
#include <QStringList>

namespace OrderDeadlines
{

namespace
{
// A local static is created on first use and shared by now and setClock; it stays empty until
// setClock fills it.
std::function<QDateTime()>& clockStandIn()
{
    static std::function<QDateTime()> clock;
    return clock;
}

Decision warn(Warning warning, int daysLeft = 0)
{
    return { Action::Warn, warning, daysLeft, true };
}
} // namespace

Side sideOf(bool ownSent, int send, uint idCloudUser2)
{
    // Tested first: a case the own company sent is Sent whatever the other two values are.
    if (ownSent)
        return Side::Sent;
    return send == 1 && idCloudUser2 == 0 ? Side::Received : Side::Taken;
}

Decision decide(const Limits& limits, int avancement, Side side, int days, bool newer, bool dateKnown)
{
    // A default Decision means no action, no warning and no clock icon.
    if (!dateKnown)
        return {};
    if (avancement == 1 && side == Side::Received) {
        // Limits are tested from the latest to the earliest. In the opposite order a case of 12
        // days would already match the warning limit and never reach a decision. With the default
        // limits, day 4 warns with 6 days left, days 10 to 29 give Decide or Reject, and day 30
        // onwards gives RejectUnderBar, for newer cases too.
        if (days >= limits.delaiRealisation)
            return { Action::RejectUnderBar, Warning::None, 0, false };
        if (days >= limits.delaiAcceptation)
            return { newer ? Action::Reject : Action::Decide, Warning::None, 0, true };
        if (days >= limits.alerteAcceptation)
            return warn(Warning::W1, limits.delaiAcceptation - days);
        return {};
    }
    if (avancement == 1 && side == Side::Taken) {
        // A case made by newer software is not validated here but gets W3 without a day count.
        // With the default limits, day 20 gives W2 with 10 days left.
        if (days >= limits.delaiRealisation)
            return newer ? warn(Warning::W3) : Decision { Action::Validate, Warning::None, 0, false };
        if (days >= limits.alerteRealisation)
            return warn(Warning::W2, limits.delaiRealisation - days);
        return {};
    }
    if (avancement == 2 && side == Side::Sent) {
        // The same pattern with the validation limits: by default day 7 gives W4 with 3 days left,
        // and day 10 archives, or gives W5 for a newer case.
        if (days >= limits.delaiValidation)
            return newer ? warn(Warning::W5) : Decision { Action::Archive, Warning::None, 0, false };
        if (days >= limits.alerteValidation)
            return warn(Warning::W4, limits.delaiValidation - days);
        return {};
    }
    // Other pairs have no deadline, such as a sent case in state 1 or a taken one in state 2.
    return {};
}

int dayCount(const QDateTime& dateModifUtc, const QDate& reference)
{
    if (!dateModifUtc.isValid() || !reference.isValid())
        return 0;
    // Counts calendar dates, not elapsed hours: a change at 23:50 UTC is one day old on the next
    // date. A reference before the change gives a negative count, which stays below the default
    // limits.
    return int(dateModifUtc.toUTC().date().daysTo(reference));
}

QString warningText(Warning warning, uint idFiche, int daysLeft)
{
    const QString id = QString::number(idFiche);
    const QString left = QString::number(daysLeft);
    // The context and the source text together are the translation key, so editing either one
    // loses the existing translation and shows the French source.
    switch (warning) {
    case Warning::W1:
        return QCoreApplication::translate("Orvel_Tane",
            "Le délai d'acceptation de la commande numéro %1 est dépassé.Il vous reste %2 jour(s) pour effectuer "
            "une action, après quoi elle sera renvoyée à l'expéditeur.")
            .arg(id, left);
    case Warning::W2:
        return QCoreApplication::translate("Orvel_Tane",
            "Le délai de réalisation de la commande numéro %1 est dépassé. Sans action de votre part cette "
            "commande sera automatiquement validée et envoyée à l'expediteur dans %2 jour(s).")
            .arg(id, left);
    // W3 and W5 have no %2, so daysLeft is not used for them.
    case Warning::W3:
        return QCoreApplication::translate("Orvel_Tane",
            "Le délai de réalisation de la commande numéro %1 est dépassé. Mais la fiche est incompatible avec "
            "votre logiciel. Veuillez mettre à jour votre logiciel.")
            .arg(id);
    case Warning::W4:
        return QCoreApplication::translate("Orvel_Tane",
            "Le délai de validation de la commande numéro %1 est dépassé. Sans action de votre part cette "
            "commande sera automatiquement archivée dans %2 jour(s).")
            .arg(id, left);
    case Warning::W5:
        return QCoreApplication::translate("Orvel_Tane",
            "Le délai de validation de la commande numéro %1 est dépassé. Mais la fiche est incompatible avec "
            "votre logiciel. Veuillez mettre à jour votre logiciel.")
            .arg(id);
    case Warning::None:
        break;
    }
    return QString();
}

QString rejectionReason()
{
    return QCoreApplication::translate("Orvel_Tane",
        "Cette fiche a été rejetée automatiquement car le prothésiste ne l'a pas traitée dans les temps.");
}

QString processingText(uint idFiche)
{
    return QCoreApplication::translate("Orvel_Tane", "Traitement fiche numero %1").arg(idFiche);
}

QString summaryText(const QMap<int, int>& changes)
{
    QString lists[3];
    // The map iterates in ascending key order, which sorts the ids within each list.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        // The value is used as an array index, so anything outside the three kinds is skipped.
        if (it.value() >= Rejected && it.value() <= Archived)
            lists[it.value()] += QStringLiteral(" %1").arg(it.key());
    }
    const QString headings[3] = { QCoreApplication::translate("Orvel_Tane", "Rejetées :"),
        QCoreApplication::translate("Orvel_Tane", "Validées :"),
        QCoreApplication::translate("Orvel_Tane", "Archivées :") };
    QString text = QCoreApplication::translate("Orvel_Tane", "Les fiches suivantes ont changé automatiquement d'état :")
        + QLatin1Char('\n');
    // Ids 12 and 20 rejected and 15 archived give "Rejetées : 12 20", then "Archivées : 15"; the
    // empty kind gets no line.
    for (int kind = Rejected; kind <= Archived; ++kind) {
        if (!lists[kind].isEmpty())
            text += headings[kind] + lists[kind] + QLatin1Char('\n');
    }
    return text + QString(48, QLatin1Char(' '));
}

QDateTime now()
{
    const auto& clock = clockStandIn();
    return clock ? clock() : QDateTime::currentDateTime();
}

QDate today()
{
    // Converted to local time first, so a clock that returns UTC still gives the local date.
    return now().toLocalTime().date();
}

void setClock(std::function<QDateTime()> clock)
{
    clockStandIn() = std::move(clock);
}

} // namespace OrderDeadlines
