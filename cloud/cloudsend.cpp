#include "cloud/cloudexchange.h"

#include "cloud/cloudexchange_p.h"
#include "cloud/newfichemail.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "core/constants.h"
#include "dispatch/smtp.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QDebug>

using namespace CloudExchangeDetail;

namespace
{
const QString InsertCloudFiche = QStringLiteral(
    "INSERT INTO fiche (avancement, exigence, exigenceTrans, idCloudUser1, idCloudSociete, id_dent, idFiche, "
    "sexe_age, nom, prenom, nom_societe1, nom_societe2, note_commande, TypeMoignon, couleurMoignon, listeDents, "
    "typeContour, typeCommande, matrice_calibration, date_creation, dateDeliver, date_modif, version, VARCHAR1, "
    "isIntensityLambdas) VALUES (1, :exigence, :exigenceTrans, :idCloudUser1, :idCloudSociete, :id_dent, :idFiche, "
    ":sexe_age, :nom, :prenom, :nom_societe1, :nom_societe2, :note_commande, :TypeMoignon, :couleurMoignon, "
    ":listeDents, :typeContour, :typeCommande, :matrice_calibration, :date_creation, :dateDeliver, :date_modif, "
    ":version, :VARCHAR1, :isIntensityLambdas)");
} // namespace

uint CloudExchange::sendFicheToCloud(
    QVector<int> ints, QVector<QDateTime> dates, QVector<QByteArray> bytes, QVector<QString> strings)
{
    return sendFicheToCloud(CloudSendParams(std::move(ints), std::move(dates), std::move(bytes), std::move(strings)));
}

uint CloudExchange::sendFicheToCloud(const CloudSendParams& p)
{
    const uint idFiche = uint(p.ints.value(CloudSendParams::IdFiche));
    const int idSociete2 = p.ints.value(CloudSendParams::IdCloudSociete2);
    emit m_tools->ficheloadingStart(idFiche);
    emit m_tools->sendUnselectFiche();

    const QString varchar1 = p.varchar1();
    int state = -1; // known only once the local case moved
    uint idCloudFiche = 0;
    bool published = false;

    if (!p.isComplete()) {
        qWarning() << "Cloud send : incomplete case parameters for case" << idFiche;
    } else if (idSociete2 > 0 && hasCloudAccount(m_tools)) {
        cloud_storage* storage = m_tools->getCloudStorage();
        {
            StatementRunner cloud(m_tools->cloudParams(), TaskConnection::cloudName(idFiche));
            if (!cloud.isOpen())
                qWarning() << "-> db : Cloud failed to open";
            const float version = m_tools->getVersion();
            idCloudFiche = cloud.insert(InsertCloudFiche,
                { { QStringLiteral(":exigence"), p.ints[CloudSendParams::Exigence] },
                    { QStringLiteral(":exigenceTrans"), p.ints[CloudSendParams::ExigenceTrans] },
                    { QStringLiteral(":idCloudUser1"), p.ints[CloudSendParams::IdCloudUser1] },
                    { QStringLiteral(":idCloudSociete"), p.ints[CloudSendParams::IdCloudSociete] },
                    { QStringLiteral(":id_dent"), p.ints[CloudSendParams::IdDent] },
                    { QStringLiteral(":idFiche"), p.ints[CloudSendParams::IdFiche] },
                    { QStringLiteral(":sexe_age"), p.ints[CloudSendParams::SexeAge] },
                    { QStringLiteral(":nom"), p.strings[CloudSendParams::Nom] },
                    { QStringLiteral(":prenom"), p.strings[CloudSendParams::Prenom] },
                    { QStringLiteral(":nom_societe1"), p.strings[CloudSendParams::NomSociete1] },
                    { QStringLiteral(":nom_societe2"), p.strings[CloudSendParams::NomSociete2] },
                    { QStringLiteral(":note_commande"), p.strings[CloudSendParams::NoteCommande] },
                    { QStringLiteral(":TypeMoignon"), p.strings[CloudSendParams::TypeMoignon] },
                    { QStringLiteral(":couleurMoignon"), p.strings[CloudSendParams::CouleurMoignon] },
                    { QStringLiteral(":listeDents"), p.bytes[CloudSendParams::ListeDents] },
                    { QStringLiteral(":typeContour"), p.bytes[CloudSendParams::TypeContour] },
                    { QStringLiteral(":typeCommande"), p.bytes[CloudSendParams::TypeCommande] },
                    { QStringLiteral(":matrice_calibration"), p.bytes[CloudSendParams::MatriceCalibration] },
                    { QStringLiteral(":date_creation"), p.dates[CloudSendParams::DateCreation] },
                    { QStringLiteral(":dateDeliver"), p.dates[CloudSendParams::DateDeliver] },
                    { QStringLiteral(":date_modif"), QDateTime::currentDateTimeUtc() },
                    { QStringLiteral(":version"), SQL_tools::versionValue(version) },
                    { QStringLiteral(":VARCHAR1"), varchar1 },
                    { QStringLiteral(":isIntensityLambdas"),
                        p.strings[CloudSendParams::IsIntensityLambdas] == QLatin1String("isIntensityLambdas") ? 1
                                                                                                              : 0 } });
            if (idCloudFiche != 0) {
                // The pictures first, in order, each only after the previous one went.
                const QStringList suffixes = CloudObjectName::sentSuffixes();
                bool stored = storage != nullptr;
                for (int i = 0; stored && i < suffixes.size(); ++i)
                    stored = storage->putObject(
                        CloudObjectName::make(idCloudFiche, suffixes.at(i)), p.bytes[CloudSendParams::PhotoDent + i]);
                // Then the laboratory sees the case.
                published = stored
                    && execAffected(cloud,
                           QStringLiteral("UPDATE fiche SET idCloudSociete2 = :idCloudSociete2 WHERE idFicheCloud = "
                                          ":idFicheCloud"),
                           { { QStringLiteral(":idCloudSociete2"), idSociete2 },
                               { QStringLiteral(":idFicheCloud"), idCloudFiche } })
                        == 1;
                if (published) {
                    bool ran = false;
                    const SqlRows rows
                        = cloud.select(QStringLiteral("SELECT login FROM societe WHERE idSocieteCloud = :idSociete"),
                            { { QStringLiteral(":idSociete"), idSociete2 } }, &ran);
                    if (rows.isEmpty())
                        qWarning() << "Cloud send : no login for laboratory" << idSociete2;
                    const QString labLogin = rows.isEmpty() ? QString() : rows.first().value(0).toString();
                    if (!cloud.exec(QStringLiteral("INSERT INTO commandes VALUES (NULL, :loginEmetteur, "
                                                   ":loginDestinataire, :dateCommande, NULL, 1, :idCloudFiche)"),
                            { { QStringLiteral(":loginEmetteur"), m_tools->getLogin() },
                                { QStringLiteral(":loginDestinataire"), labLogin },
                                { QStringLiteral(":dateCommande"), QDateTime::currentDateTimeUtc() },
                                { QStringLiteral(":idCloudFiche"), idCloudFiche } }))
                        qWarning() << "Cloud send : no order row for cloud case" << idCloudFiche;
                }
            }
        }
        if (idCloudFiche != 0 && published) {
            StatementRunner local(m_tools->localParams(), TaskConnection::localName(idFiche));
            const int changed = execAffected(local,
                QStringLiteral("UPDATE fiche SET avancement = 1, nom_societe2 = :nom_societe2, "
                               "idCloudSociete2 = :idCloudSociete2, idCloudFiche = :idCloudFiche, VARCHAR1 = :VARCHAR1 "
                               "WHERE idFiche = :idFiche"),
                { { QStringLiteral(":nom_societe2"), p.strings[CloudSendParams::NomSociete2] },
                    { QStringLiteral(":idCloudSociete2"), idSociete2 },
                    { QStringLiteral(":idCloudFiche"), idCloudFiche }, { QStringLiteral(":VARCHAR1"), varchar1 },
                    { QStringLiteral(":idFiche"), idFiche } });
            if (changed == 1)
                state = 1;
            else
                qWarning() << "Cloud send : local case" << idFiche << "not updated, the cloud case is withdrawn";
        }
        if (idCloudFiche != 0 && state != 1) {
            // Never a case at the laboratory that the practice shows unsent:
            // withdraw the row, its pictures and its order row.
            deleteCloudFiche(idCloudFiche, uint(p.ints[CloudSendParams::IdCloudUser1]));
            if (published) {
                StatementRunner cloud(m_tools, StatementRunner::Cloud, QStringLiteral("withdraw"));
                cloud.exec(QStringLiteral("DELETE FROM commandes WHERE idCloudFiche = :idCloudFiche"),
                    { { QStringLiteral(":idCloudFiche"), idCloudFiche } });
            }
        }
        if (state == 1 && p.strings[CloudSendParams::SendMail] == QLatin1String("sendMail"))
            sendNotificationMail(p);
    }
    if (state != 1)
        state = localAvancement(idFiche, p.ints.value(CloudSendParams::Avancement));
    emit m_tools->ficheloadingStop(idFiche, uint(qMax(idSociete2, 0)), state);
    return 0;
}

void CloudExchange::sendNotificationMail(const CloudSendParams& p)
{
    const QString address = m_tools->getCloudSocieteMail(uint(p.ints[CloudSendParams::IdCloudSociete2]));
    if (address.isEmpty() || address == QLatin1String("error"))
        return;
    const SmtpSettings account = SmtpSettings::notificationAccount();
    if (account.user.isEmpty() || account.server.isEmpty()) {
        qDebug() << "New fiche mail : no notification account in the settings, no mail sent";
        return;
    }
    Smtp smtp(account);
    smtp.setMessage(NewFicheMail::subject(QDate::currentDate()), NewFicheMail::body(p, DateFormat));
    const bool sent = smtp.sendHtmlMail(address);
    qDebug() << "New fiche mail address :" << sent;
}

int CloudExchange::localAvancement(uint idFiche, int fallback) const
{
    StatementRunner local(m_tools->localParams(), TaskConnection::localName(idFiche));
    bool ran = false;
    const SqlRows rows = local.select(QStringLiteral("SELECT avancement FROM fiche WHERE idFiche = :idFiche"),
        { { QStringLiteral(":idFiche"), idFiche } }, &ran);
    return rows.isEmpty() ? fallback : rows.first().value(0).toInt();
}
