#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>

#include <optional>

// What showing a case decides without a window: which controls the user may
// touch for the case's state, the kind of company and who the case belongs
// to; the order kind; the delivery-date push; the sex and age column.
namespace FicheShow
{

// The first character of the company login: "0" a practice, "1" a laboratory.
bool isPractice(const QString& companyLogin);
bool isLaboratory(const QString& companyLogin);

// Everything the state rules look at.
struct RuleInput {
    int avancement = 0;
    bool laboratory = false; // the company login begins with "1"
    bool sentByOwnCompany = false; // idCloudSociete is the own company's cloud id
    bool receivedByOwnCompany = false; // idCloudSociete2 is not 0 and is the own company
    bool takenByCurrentUser = false; // idCloudUser2 is the current user's (non-zero) cloud id
    uint idCloudUser2 = 0;
    uint idCloudFiche = 0;
    quint8 send = 0;
    bool readOnly = false;
    QDateTime dateDeliver;
    bool hasPhotos = false; // any of the four patient photos is there
};

// The control states the rules set. An empty optional leaves the control as
// it was; the other members always apply (their defaults are those of a case
// that is not in preparation).
struct ControlStates {
    QString butValText;
    QString butValToolTip;
    std::optional<bool> butValEnabled;
    bool butValVisible = true;
    std::optional<QSize> butValSizeIncrement;

    bool deliveryDateHidden = false; // labelDatelivraison hidden, labelDateLivrTitre "  "
    bool transLabelEnabled = false; // labcommandeTrans_2
    bool orderFramesEnabled = false; // frameTypeCommande, frame_5, widTypeCommande
    std::optional<bool> frame6Enabled;
    bool noteEditable = false; // noteCommande
    bool addContextVisible = false;
    bool deleteContextVisible = false;
    bool ageSexEnabled = false; // comboAge, comboSexe
    std::optional<bool> collaborateurEnabled; // flat when disabled
    std::optional<bool> patientEnabled; // flat when disabled
    std::optional<bool> exportEnabled; // actionExporterFiche
    std::optional<bool> transluEnabled; // butTranslu
    bool teintierEnabled = true; // tbSelectTeintier
    bool pickersReadOnly = false; // both tooth pickers
};

// The rules of state 0 and of states 1 to 4 (other states: the defaults).
ControlStates controlStates(const RuleInput& in);

// The receiving company's name, or the sender's for a laboratory that
// received the case (and for any other login).
QString collaborateurName(const QString& companyLogin, uint ownCompanyCloud, uint idCloudSociete2,
    const QString& nomSociete1, const QString& nomSociete2);

// The delivery date of a case in preparation that lies before now + 1 day
// becomes now + 1 day; nothing otherwise.
std::optional<QDateTime> pushedDeliveryDate(int avancement, const QDateTime& dateDeliver, const QDateTime& now);

// The order form that showing attaches for the stored order.
enum class OrderForm {
    None, // a kind without a form: the frame stays empty
    FixedEmpty, // no order yet: the short fixed form, emptied
    FixedComplete,
    FixedMinimum,
    RemovableComplete,
    RemovableMinimum,
};
struct OrderChoice {
    OrderForm form = OrderForm::FixedEmpty;
    int orderKind = 0; // 1 removable, 0 fixed
};
// Empty bytes, a list with no item, damaged bytes and kind -1 count as no
// order; a kind that is not a number reads as 0 and attaches no form.
OrderChoice orderChoice(const QByteArray& typeCommande);

// Column sexe_age: sexe x 1000 + age, cut to 16 bits.
quint16 sexeAge(quint16 sexe, quint16 age);
// The age field's text as a number; 0 when empty or not a number.
quint16 ageFromText(const QString& text);

} // namespace FicheShow
