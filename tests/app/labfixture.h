#pragma once

// A laboratory in the real main window against the test cloud: its company
// (local and cloud rows, login "1..."), user 1 with a cloud id, and cases it
// exchanges with a practice: each with its cloud row, its order row and the
// laboratory's local copy (with a capture, so that it opens).

#include "cloudstorage/cloud_object_name.h"
#include "tests/app/casesfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/testhttpserver.h"

#include <QDir>

namespace LabFixture
{

inline const QString LabLogin = QStringLiteral("1labo-ceram");
inline const QString LabName = QStringLiteral("Labo Céram");
constexpr uint Sender = 300; // the practice's cloud id
constexpr uint SenderUser = 301; // the practice's user

// The laboratory and user 1 (cloud id CasesFixture::UserCloud); its cloud id
// in *lab.
inline bool setUpLaboratory(uint* lab)
{
    using namespace MainWindowFixture;
    if (!resetServer() || !TestDbServer::addCloudAccount(LabLogin, Credential)
        || !TestDbServer::execCloud(QStringLiteral("INSERT INTO societe (nom, login, type) VALUES (%1, %2, '1')")
                                        .arg(quoted(LabName), quoted(LabLogin))))
        return false;
    *lab = value(QStringLiteral("SELECT idSocieteCloud FROM societe WHERE login = %1").arg(quoted(LabLogin)), true)
               .toUInt();
    return *lab != 0
        && TestDbServer::execLocal(
            QStringLiteral("INSERT INTO societe (nom, login, cloudCredential, type, idCloud, nb_util, date) VALUES "
                           "(%1, %2, %3, '1', %4, 0, UTC_TIMESTAMP())")
                .arg(quoted(LabName), quoted(LabLogin), quoted(Credential))
                .arg(*lab))
        && addUser(QStringLiteral("Morel"), QStringLiteral("Anne"), QStringLiteral("M."), CasesFixture::UserCloud)
        == 1u;
}

// What a laboratory's test program serves on loopback: the databases, the
// object store, the site of the connectivity test; and the shade guides and
// archive folder of the window.
struct LabServers {
    CloudRig rig;
    TestHttpServer site;
    QTemporaryDir guides;
    QTemporaryDir archive;

    // Once per program.
    bool start()
    {
        return MainWindowFixture::setUpServer() && rig.start() && site.listen()
            && synth::writeFirstRunGuides(guides.path());
    }
    // Before each test: the laboratory alone (its cloud id in *lab), the
    // settings pointed at the servers, the cloud reachable, no archive.
    bool reset(uint* lab)
    {
        if (!setUpLaboratory(lab))
            return false;
        rig.applyStorageSettings();
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
        KvConfig::set(KvConfig::Key::ArchivePath, archive.path());
        setOnline(true);
        QDir(archive.path()).removeRecursively();
        return QDir().mkpath(archive.path());
    }
    void setOnline(bool online)
    {
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, online ? site.url() : TestHttpServer::refusedUrl());
    }
};

inline bool setPreferences(uint lab, const QString& text)
{
    using namespace MainWindowFixture;
    return TestDbServer::execLocal(
        QStringLiteral("REPLACE INTO societeData (idSociete, preferences) VALUES (%1, %2)").arg(lab).arg(quoted(text)));
}

// The practice on the test cloud with the automatic case manager on, and a
// case its user sent to a laboratory (cloud id cloudCase, every object in the
// store), not opened. Returns the case's local id; 0 when a step failed.
inline uint addSentCase(LabServers& servers, uint cloudCase)
{
    using namespace CasesFixture;
    using namespace MainWindowFixture;
    if (!setUpCompany(true))
        return 0;
    servers.rig.applyStorageSettings();
    servers.setOnline(true);
    KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, servers.guides.path());
    const uint company = companyCloudId();
    if (!setPreferences(company, QStringLiteral("prefFicheAuto:needed;prefAutoAccept:needed"))
        || !TestDbServer::execCloud(
            QStringLiteral("INSERT INTO fiche (idFicheCloud, idFiche, send, idUser, idCloudUser1, idCloudSociete, "
                           "idCloudSociete2, idCloudUser2, avancement, version, note_realisation, nom, prenom, "
                           "nom_societe2, date_modif, date_creation) VALUES (%1, 1, 1, 1, %2, %3, 77, 78, 1, "
                           "1.201, '', 'Alpha', 'Léa', 'Labo', UTC_TIMESTAMP(), '2021-02-01 09:30:00')")
                .arg(cloudCase)
                .arg(UserCloud)
                .arg(company)))
        return 0;
    for (const QString& s : CloudObjectName::allSuffixes())
        servers.rig.server()->putObject(
            BuildLabel, CloudObjectName::make(cloudCase, s), QByteArray(64, 'x') + s.toLatin1());
    return addCase({ { "nom", "Alpha" }, { "idCloudFiche", cloudCase }, { "avancement", 1 }, { "send", 1 },
                       { "idCloudUser1", UserCloud }, { "idCloudSociete2", 77 }, { "idCloudUser2", 78 },
                       { "nom_societe2", "Labo" } },
        true);
}

// The cloud's date n days ago at noon, as the columns take it.
inline QString daysAgo(int n)
{
    const QDate today = MainWindowFixture::value(QStringLiteral("SELECT CURDATE()"), true).toDate();
    return today.addDays(-n).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00:00");
}

struct Exchanged {
    uint idCloud = 0;
    uint idFiche = 0; // 0: the next local id
    int avancement = 1;
    bool ownSent = false; // sent by the laboratory's company (it is then the practice side)
    uint user2 = 0; // the receiving user on both rows
    int days = 0; // since the last cloud change
    double version = 1.201;
    QVariantMap local; // further columns of the local copy
};

// The case on the cloud and its local copy; the local id, 0 on failure.
inline uint addExchanged(uint lab, const Exchanged& c)
{
    using namespace MainWindowFixture;
    const uint societe1 = c.ownSent ? lab : Sender;
    const uint societe2 = c.ownSent ? Sender : lab;
    const uint user1 = c.ownSent ? CasesFixture::UserCloud : SenderUser;
    const QString company1 = c.ownSent ? LabName : CompanyName;
    const QString company2 = c.ownSent ? CompanyName : LabName;
    const QString modified = daysAgo(c.days);
    if (!TestDbServer::execCloud(
            QStringLiteral("INSERT INTO fiche (idFicheCloud, idFiche, send, idUser, idCloudUser1, idCloudSociete, "
                           "idCloudSociete2, idCloudUser2, avancement, version, nom, prenom, nom_societe1, "
                           "nom_societe2, date_modif, date_creation) VALUES (%1, %1, 1, 1, %2, %3, %4, %5, %6, %7, "
                           "'Alpha', 'Léa', %8, %9, %10, %10)")
                .arg(c.idCloud)
                .arg(user1)
                .arg(societe1)
                .arg(societe2)
                .arg(c.user2)
                .arg(c.avancement)
                .arg(c.version)
                .arg(quoted(company1), quoted(company2), quoted(modified)))
        || !TestDbServer::execCloud(
            QStringLiteral("INSERT INTO commandes (loginRecepteur, etat, idCloudFiche) VALUES (%1, %2, %3)")
                .arg(quoted(c.ownSent ? QString() : LabLogin))
                .arg(c.avancement)
                .arg(c.idCloud)))
        return 0;
    QVariantMap columns = { { "idUser", c.ownSent ? 1u : 0u }, { "avancement", c.avancement }, { "send", 1 },
        { "nom", "Alpha" }, { "prenom", "Léa" }, { "idCloudFiche", c.idCloud }, { "idCloudSociete", societe1 },
        { "idCloudUser1", user1 }, { "idCloudSociete2", societe2 }, { "idCloudUser2", c.user2 },
        { "nom_societe1", company1 }, { "nom_societe2", company2 }, { "date_modif", modified },
        { "version", c.version } };
    if (c.idFiche)
        columns.insert("idFiche", c.idFiche);
    for (auto it = c.local.begin(); it != c.local.end(); ++it)
        columns.insert(it.key(), it.value());
    return CasesFixture::addCase(columns, true);
}

inline QVariant cloudValue(const QString& column, uint idCloud, const QString& table = QStringLiteral("fiche"))
{
    const QString key
        = table == QLatin1String("fiche") ? QStringLiteral("idFicheCloud") : QStringLiteral("idCloudFiche");
    return MainWindowFixture::value(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(column, table, key).arg(idCloud), true);
}

inline QVariant localValue(const QString& column, uint idFiche)
{
    return MainWindowFixture::value(QStringLiteral("SELECT %1 FROM fiche WHERE idFiche = %2").arg(column).arg(idFiche));
}

inline bool localExists(uint idFiche)
{
    return localValue(QStringLiteral("COUNT(*)"), idFiche).toInt() == 1;
}

inline QStringList boxLines(const DialogAnswers& answers)
{
    QStringList out;
    for (const DialogAnswers::Box& b : answers.boxes)
        out << b.title + QStringLiteral(": ") + b.text;
    return out;
}

} // namespace LabFixture
