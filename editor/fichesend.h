#pragma once

#include "store/cloudsendparams.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

class FicheDocument;

// Widget-free steps of validating a case in the editor.
namespace FicheSend
{

// The shade capture can be sent: a contour, and the zoning of the requirement
// level (three bands for 1, nine zones for 2) valid.
bool shadeTakeValid(const FicheDocument& doc);

// The case's four photos are all empty.
bool photosEmpty(const FicheDocument& doc);

// The labels of the fields that every send needs (patient, reference tooth,
// and when the order is required the production tooth and the order form),
// appended to missing.
void addRequiredMissing(const FicheDocument& doc, const QString& patientText, bool orderRequired, bool orderFormFilled,
    QStringList* missing);

// The text of the box listing missing fields.
QString requiredText(const QStringList& missing);
QString recommendedText(const QStringList& missing);

// The receiver's software version from its cloud company row; false when the
// row is empty (cloud unreachable) or has no version.
bool receiverVersion(const QMap<QString, QVariantList>& company, float* version);

// What the send dialog decided.
struct Choices {
    bool sendName = true;
    bool sendPhotos = true;
    bool mailAlertRequested = false;
    bool orderRequired = true;
    QString numBonCommande;
    QString comment;
    QString praticienName; // civility title, last name and first name
    QDate deliverDate; // the calendar's date
};

// The packed case. doc.dateDeliver must already hold the delivery date.
CloudSendParams pack(const FicheDocument& doc, const Choices& choices);

// sexe_age as the cloud stores it.
inline int sexeAge(int sex, int age)
{
    return age + sex * 1000;
}

} // namespace FicheSend
