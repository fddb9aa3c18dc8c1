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
// The six pictures are compressed (level 9) unless pictures is Raw: then
// compressPictures does it later, off the window's thread (a case's four
// photos take seconds).
enum class Pictures { Compressed, Raw };
CloudSendParams pack(const FicheDocument& doc, const Choices& choices, Pictures pictures = Pictures::Compressed);
// Compresses the pictures of a case packed Raw, in place: the four photos
// only when withPhotos (the patient allowed them). Each picture done is a
// beat of the calling thread's road (the road waits on the cloud's silence,
// and this work is no silence of the cloud's).
void compressPictures(CloudSendParams* params, bool withPhotos);

// sexe_age as the cloud stores it.
inline int sexeAge(int sex, int age)
{
    return age + sex * 1000;
}

} // namespace FicheSend
