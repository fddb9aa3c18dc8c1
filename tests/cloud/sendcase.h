#pragma once

#include "store/cloudsendparams.h"

#include <QDateTime>

// A practice's case for a laboratory of the test cloud, as the send tests
// pack it: company PracticeId's user PracticeUser sends local case LocalCase
// to company LabId.
namespace SendCase
{
constexpr uint PracticeId = 1, LabId = 2, OtherLabId = 3, PracticeUser = 11;
constexpr uint LocalCase = 7;

inline CloudSendParams caseToSend()
{
    CloudSendParams p;
    p.ints[CloudSendParams::IdCloudUser1] = int(PracticeUser);
    p.ints[CloudSendParams::IdCloudSociete] = int(PracticeId);
    p.ints[CloudSendParams::IdCloudSociete2] = int(LabId);
    p.ints[CloudSendParams::IdDent] = 1121;
    p.ints[CloudSendParams::IdFiche] = int(LocalCase);
    p.dates[CloudSendParams::DateCreation] = QDateTime(QDate(2021, 2, 1), QTime(9, 30), Qt::UTC);
    p.dates[CloudSendParams::DateDeliver] = QDateTime(QDate(2021, 2, 15), QTime(0, 0), Qt::UTC);
    p.bytes[CloudSendParams::PhotoDent] = qCompress(QByteArray(500, 'p'), 9);
    p.bytes[CloudSendParams::CarteDent] = qCompress(QByteArray(900, 'c'), 9);
    p.strings[CloudSendParams::Nom] = QStringLiteral("Durand");
    p.strings[CloudSendParams::NomSociete2] = QStringLiteral("Labo Test");
    return p;
}
} // namespace SendCase
