/*
 * Works out from plain values what the editor shows for a case, so the rules need no widgets.
 * controlStates() starts from the defaults of ControlStates and lets either the preparation rules
 * or the rules of a sent case change them; within these, later assignments override earlier ones,
 * so their order matters. The other functions are independent: they pick the collaborator's name,
 * move a delivery date that is too near, choose the order form and convert sex and age.
 */
#include "editor/ficheshow.h"

#include "order/commanderecord.h"

#include <QCoreApplication>

namespace FicheShow
{

namespace
{
// Translated under the namespace's name, where lupdate files these texts.
QString tr(const char* text)
{
    return QCoreApplication::translate("FicheShow", text);
}

const QString Sep = QStringLiteral("\n________");
const QString Sep2 = QStringLiteral("\n________\n\n");

// The controls that a case on the cloud, or received and not taken, keeps
// out of reach.
void lockCase(ControlStates& out)
{
    // This overwrites what was set before, so it must be called after the general values of a
    // state. The patient button is not covered and is set by the callers.
    out.orderFramesEnabled = false;
    out.frame6Enabled = false;
    out.ageSexEnabled = false;
    out.collaborateurEnabled = false;
    out.addContextVisible = false;
    out.deleteContextVisible = false;
}

void preparationRules(const RuleInput& in, ControlStates& out)
{
    out.deliveryDateHidden = true;
    out.transLabelEnabled = true;
    out.noteEditable = true;
    out.addContextVisible = true;
    out.deleteContextVisible = in.hasPhotos;
    out.butValText = tr("ENVOYER") + Sep;
    out.butValToolTip = tr("ENVOYER");
    out.butValEnabled = true;
    out.orderFramesEnabled = true;
    out.frame6Enabled = true;
    out.ageSexEnabled = true;
    out.collaborateurEnabled = true;
    out.patientEnabled = true;
    out.butValVisible = !in.laboratory;
    // A case in preparation that already has a cloud id loses most of what the lines above
    // allowed: the send button goes away and the patient is locked too.
    if (in.idCloudFiche != 0) {
        // A locked editor never offers the export either.
        out.exportEnabled = in.send != 2 && !in.readOnly;
        out.butValVisible = false;
        lockCase(out);
        out.patientEnabled = false;
    }
}

void sentRules(const RuleInput& in, ControlStates& out)
{
    out.patientEnabled = false;
    switch (in.avancement) {
    case 1:
        // The button starts empty and disabled, and stays so when another user has taken the case.
        out.butValText.clear();
        out.butValToolTip.clear();
        out.butValEnabled = false;
        if (in.takenByCurrentUser) {
            out.butValText = tr("TERMINER") + Sep2;
            out.butValToolTip = tr("TERMINER");
            out.butValEnabled = true;
        }
        // This cannot meet the branch above: there idCloudUser2 is the current user's non-zero id,
        // here it is 0. The button gets its text but stays disabled and hidden.
        if (in.receivedByOwnCompany && in.idCloudUser2 == 0 && in.idCloudFiche != 0) {
            out.butValText = tr("TERMINER") + Sep2;
            out.butValToolTip = tr("TERMINER");
            out.butValVisible = false;
            lockCase(out);
        }
        break;
    case 2:
        out.butValText = tr("ARCHIVER") + Sep2;
        // Without a valid date the text ends after the separator, so no empty shipping line
        // appears.
        if (in.dateDeliver.isValid())
            out.butValText += tr("Commande") + QLatin1Char('\n') + tr("expédiée le") + QLatin1Char('\n')
                + in.dateDeliver.toString(QStringLiteral("dd.MM.yyyy"));
        out.butValToolTip = tr("ARCHIVER");
        // In state 2 only the sending company can archive; the receiver sees the same button
        // disabled.
        out.butValEnabled = in.sentByOwnCompany;
        break;
    case 3:
        out.butValText = tr("TERMINER");
        out.butValToolTip = tr("TERMINER");
        out.butValEnabled = false;
        out.butValSizeIncrement = QSize(80, 80);
        out.transluEnabled = false;
        out.teintierEnabled = false;
        break;
    case 4:
        out.butValText = tr("ARCHIVER") + Sep2;
        out.butValToolTip = tr("ARCHIVER");
        out.butValEnabled = true;
        out.butValSizeIncrement = QSize(80, 80);
        out.transluEnabled = true;
        out.ageSexEnabled = false;
        break;
    default:
        break;
    }
}
} // namespace

bool isPractice(const QString& companyLogin)
{
    return companyLogin.startsWith(QLatin1Char('0'));
}

bool isLaboratory(const QString& companyLogin)
{
    return companyLogin.startsWith(QLatin1Char('1'));
}

ControlStates controlStates(const RuleInput& in)
{
    ControlStates out;
    if (in.avancement == 0) {
        preparationRules(in, out);
        return out;
    }
    out.pickersReadOnly = true;
    // A state outside 0 to 4 gets the defaults with the tooth pickers read-only.
    if (in.avancement >= 1 && in.avancement <= 4)
        sentRules(in, out);
    return out;
}

QString collaborateurName(const QString& companyLogin, uint ownCompanyCloud, uint idCloudSociete2,
    const QString& nomSociete1, const QString& nomSociete2)
{
    // For a laboratory with cloud id 7, a case sent to company 7 shows the sender, and one sent to
    // company 12 shows that receiver.
    if (isPractice(companyLogin) || (isLaboratory(companyLogin) && idCloudSociete2 != ownCompanyCloud))
        return nomSociete2;
    return nomSociete1;
}

std::optional<QDateTime> pushedDeliveryDate(int avancement, const QDateTime& dateDeliver, const QDateTime& now)
{
    if (avancement != 0 || !dateDeliver.isValid())
        return std::nullopt;
    const QDateTime tomorrow = now.addDays(1);
    // With now on Monday 14:00, a delivery on Tuesday 09:00 moves to Tuesday 14:00. One set for
    // exactly Tuesday 14:00 is kept.
    if (dateDeliver < tomorrow)
        return tomorrow;
    return std::nullopt;
}

OrderChoice orderChoice(const QByteArray& typeCommande)
{
    const CommandeRecord record = CommandeRecord::fromBytes(typeCommande);
    switch (record.kind()) {
    case CommandeRecord::NoOrder:
        return { OrderForm::FixedEmpty, 0 };
    case CommandeRecord::FixedComplete:
        return { OrderForm::FixedComplete, 0 };
    case CommandeRecord::FixedMinimum:
        return { OrderForm::FixedMinimum, 0 };
    case CommandeRecord::RemovableComplete:
        return { OrderForm::RemovableComplete, 1 };
    case CommandeRecord::RemovableMinimum:
        return { OrderForm::RemovableMinimum, 1 };
    default:
        return { OrderForm::None, 0 };
    }
}

quint16 sexeAge(quint16 sexe, quint16 age)
{
    // The sum is made in uint and cut only at the end: sexe 1 and age 45 give 1045.
    return quint16(uint(age) + uint(sexe) * 1000u);
}

quint16 ageFromText(const QString& text)
{
    bool ok = false;
    // toUShort() also refuses negative numbers and those above 65535, so "-3" and "70000" both
    // give 0.
    const ushort value = text.toUShort(&ok);
    return ok ? value : 0;
}

} // namespace FicheShow
