/*
 * Checks a case before it is sent and packs it for the cloud. The checks say whether the shade
 * capture can go, collect the labels of the fields still to fill in and word the two boxes that
 * list them. pack() then copies the document and the dialog's choices into one CloudSendParams,
 * and compresses the pictures at once or leaves that to a later compressPictures(). Nothing is
 * kept between calls, so the document must hold its final values when pack() reads it.
 */
#include "editor/fichesend.h"

#include "core/requiredtext.h"
#include "core/roadpulse.h"
#include "editor/fichedocument.h"

#include <QCoreApplication>

namespace FicheSend
{

namespace
{
// Translated under the namespace's name, where lupdate files these texts.
QString tr(const char* text)
{
    return QCoreApplication::translate("FicheSend", text);
}

} // namespace

bool shadeTakeValid(const FicheDocument& doc)
{
    if (doc.mResultSnake.count == 0)
        return false;
    // A level with no entry in zonageValide counts as not valid. Any level other than 1 and 2
    // needs the contour only.
    if (doc.exigence == 1 && !doc.zonageValide.value(1, false))
        return false;
    if (doc.exigence == 2 && !doc.zonageValide.value(2, false))
        return false;
    return true;
}

bool photosEmpty(const FicheDocument& doc)
{
    return doc.contexte1.isEmpty() && doc.contexte2.isEmpty() && doc.contexte3.isEmpty() && doc.contexte4.isEmpty();
}

void addRequiredMissing(const FicheDocument& doc, const QString& patientText, bool orderRequired, bool orderFormFilled,
    QStringList* missing)
{
    if (!isFilledIn(patientText))
        missing->append(tr("Patient"));
    if (doc.referenceTooth == 0)
        missing->append(tr("Dent de référence"));
    // The production tooth and the order form matter only when an order goes with the case, so the
    // list ends here otherwise.
    if (!orderRequired)
        return;
    if (doc.productionTooth == 0)
        missing->append(tr("Dent de production"));
    // Only order kinds 0 and 1 have their form checked; another kind never adds this label.
    if ((doc.orderKind == 0 || doc.orderKind == 1) && !orderFormFilled)
        missing->append(tr("Champs obligatoires (en bleu)"));
}

QString requiredText(const QStringList& missing)
{
    // The first separator is written by hand because join() puts one only between labels:
    // "Patient" and "Dent de production" give two lines, each with a tab and a dash.
    return tr("Les champs suivants sont obligatoires pour l'envoi de la fiche au laboratoire selectionné :")
        + QStringLiteral("\n\t- ") + missing.join(QStringLiteral("\n\t- ")) + QStringLiteral("\n")
        + tr("Merci de les compléter");
}

QString recommendedText(const QStringList& missing)
{
    return tr("Les champs suivants sont recommandés pour l'envoi de la fiche au laboratoire selectionné :")
        + QStringLiteral("\n\t- ") + missing.join(QStringLiteral("\n\t- ")) + QStringLiteral("\n")
        + tr("Voulez-vous tout de même envoyer la fiche ?");
}

bool receiverVersion(const QMap<QString, QVariantList>& company, float* version)
{
    const QVariantList values = company.value(QStringLiteral("version"));
    if (values.isEmpty() || values.first().isNull())
        return false;
    // From here *version is written even if the conversion fails, while the return above leaves it
    // untouched. Callers must use it only after true.
    bool ok = false;
    *version = values.first().toFloat(&ok);
    return ok;
}

void compressPictures(CloudSendParams* params, bool withPhotos)
{
    // The loop runs over enum values, so PhotoDent to Contexte4 must stay consecutive, with
    // CarteDent just before the four photos.
    const int last = withPhotos ? CloudSendParams::Contexte4 : CloudSendParams::CarteDent;
    for (int i = CloudSendParams::PhotoDent; i <= last; ++i) {
        // Each picture is replaced by its compressed form, so a second run over the same params
        // would compress it twice.
        params->bytes[i] = qCompress(params->bytes[i], 9);
        KvRoad::beat();
    }
}

CloudSendParams pack(const FicheDocument& doc, const Choices& choices, Pictures pictures)
{
    CloudSendParams p;
    // A case without a receiving company on the cloud is packed as state 4, whatever state the
    // document holds.
    p.ints[CloudSendParams::Avancement] = doc.idCloudSociete2 == 0 ? 4 : doc.avancement;
    p.ints[CloudSendParams::Exigence] = doc.exigence;
    p.ints[CloudSendParams::ExigenceTrans] = doc.exigenceTrans;
    p.ints[CloudSendParams::IdCloudUser1] = int(doc.idCloudUser1);
    p.ints[CloudSendParams::IdCloudSociete] = int(doc.idCloudSociete);
    p.ints[CloudSendParams::IdCloudSociete2] = int(doc.idCloudSociete2);
    // Both teeth share one number: production 11 and reference 21 give 1121. The reference must
    // stay below 100 to be read back.
    p.ints[CloudSendParams::IdDent] = doc.productionTooth * 100 + doc.referenceTooth;
    p.ints[CloudSendParams::IdFiche] = int(doc.idFiche);
    p.ints[CloudSendParams::SexeAge] = sexeAge(doc.sexe, doc.age);

    p.dates[CloudSendParams::DateCreation] = doc.date_creation;
    p.dates[CloudSendParams::DateDeliver] = doc.dateDeliver;

    p.bytes[CloudSendParams::PhotoDent] = doc.photo_dent;
    p.bytes[CloudSendParams::CarteDent] = doc.carte_dent;
    // Without consent the four entries stay as CloudSendParams creates them, and
    // compressPictures() must be given the same choice.
    if (choices.sendPhotos) {
        p.bytes[CloudSendParams::Contexte1] = doc.contexte1;
        p.bytes[CloudSendParams::Contexte2] = doc.contexte2;
        p.bytes[CloudSendParams::Contexte3] = doc.contexte3;
        p.bytes[CloudSendParams::Contexte4] = doc.contexte4;
    }
    p.bytes[CloudSendParams::TypeCommande] = doc.typeCommande;
    p.bytes[CloudSendParams::ListeDents] = doc.listeDents;
    p.bytes[CloudSendParams::MatriceCalibration] = doc.matrice_alpha + doc.calibrationBlock;
    p.bytes[CloudSendParams::TypeContour] = doc.typeContour;

    if (choices.sendName) {
        p.strings[CloudSendParams::Nom] = doc.nom;
        p.strings[CloudSendParams::Prenom] = doc.prenom;
    }
    p.strings[CloudSendParams::NomSociete1] = doc.nom_societe1;
    p.strings[CloudSendParams::NomSociete2] = doc.nom_societe2;
    p.strings[CloudSendParams::NoteCommande] = doc.note_commande;
    p.strings[CloudSendParams::TypeMoignon] = doc.typeMoignon;
    p.strings[CloudSendParams::CouleurMoignon] = doc.couleurMoignon;
    p.strings[CloudSendParams::NumBonCommande] = choices.numBonCommande;
    if (choices.mailAlertRequested)
        p.strings[CloudSendParams::SendMail] = QStringLiteral("sendMail");
    if (doc.isIntensityLambdas)
        p.strings[CloudSendParams::IsIntensityLambdas] = QStringLiteral("isIntensityLambdas");
    p.strings[CloudSendParams::PraticienName] = choices.praticienName;
    if (choices.orderRequired)
        p.strings[CloudSendParams::SendCommandByMail] = QStringLiteral("sendCommandByMail");
    p.strings[CloudSendParams::ShadeComment] = choices.comment;
    // A case whose two names are withheld or empty goes under its local number, so fiche 57 is
    // sent with the name "57".
    if (p.strings[CloudSendParams::Nom].isEmpty() && p.strings[CloudSendParams::Prenom].isEmpty())
        p.strings[CloudSendParams::Nom] = QString::number(doc.idFiche);
    // This comes after all pictures are in place, since it compresses what the entries hold at
    // that moment.
    if (pictures == Pictures::Compressed)
        compressPictures(&p, choices.sendPhotos);
    return p;
}

} // namespace FicheSend
