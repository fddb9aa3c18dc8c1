/*
 * Runs the case editor's cloud refresh against a test database server and a storage rig, from the
 * side of a lab that was sent one case. Each test first calls seedSentCase, which rebuilds the
 * databases, the stored objects and the shared SQL_tools, then makes an editor with the lab's ids.
 * One test fetches the case and reads both databases afterwards; the other asks for the list of
 * changes.
 */
#include "cloudstorage/cloud_object_name.h"
#include "core/constants.h"
#include "dispatch/ui/printer.h"
#include "editor/ui/fiche.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/testdbserver.h"

#include <QSignalSpy>
#include <QTest>

using namespace CloudFixture;

namespace
{
constexpr uint PracticeId = 1, LabId = 2, PracticeUser = 11, LabUser = 21;
}

// The case editor's cloud refresh runs for the editor's user and company and
// reports through the editor's own signals.
class tst_FicheCloudRefresh : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void labRefreshFetchesSentCase();
    void listCloudChangesUsesEditorIds();

private:
    void seedSentCase();
    CloudRig rig;
    QScopedPointer<SQL_tools> sql;
    printer m_printer;
};

void tst_FicheCloudRefresh::initTestCase()
{
    QVERIFY(TestDbServer::start());
    QVERIFY(rig.start());
}

// The tests call this themselves, before they make an editor: it replaces the SQL_tools whose raw
// pointer the editor, company and user receive.
void tst_FicheCloudRefresh::seedSentCase()
{
    QVERIFY(TestDbServer::resetLocal());
    TestDbServer::applySettings();
    rig.applyStorageSettings();
    sql.reset(new SQL_tools);
    QVERIFY(resetCloudFor(*sql, LabLogin));
    sql->setVersion(1.201f);
    // The case goes from the practice (idCloudUser1, idCloudSociete) to the lab's company
    // (idCloudSociete2), with idCloudUser2 at 0. send starts at 0, which lets the refresh test see
    // it become 1.
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("INSERT INTO fiche (idFicheCloud, idFiche, send, idUser, idCloudUser1, idCloudSociete, "
                       "idCloudSociete2, idCloudUser2, avancement, version, note_realisation, nom, prenom, "
                       "nom_societe2, date_modif, date_creation) VALUES (1, 101, 0, 4, %1, %2, %3, 0, 1, 1.2, '', "
                       "'Durand', 'Léa', 'Labo', UTC_TIMESTAMP(), '2021-02-01 09:30:00')")
            .arg(PracticeUser)
            .arg(PracticeId)
            .arg(LabId)));
    // One object per suffix, under cloud case id 1. The content is 64 times the suffix's second
    // character, then the suffix, so different suffixes give different bytes; a suffix must have
    // at least two characters.
    for (const QString& s : CloudObjectName::allSuffixes())
        rig.server()->putObject(
            BuildLabel, CloudObjectName::make(1, s), QByteArray(64, s.at(1).toLatin1()) + s.toLatin1());
    sql->setLogin(LabLogin);
    sql->setCredential(Credential);
}

void tst_FicheCloudRefresh::labRefreshFetchesSentCase()
{
    seedSentCase();
    societe company(sql.data());
    company.idCloud = LabId;
    utilisateur user(sql.data());
    user.idCloud = LabUser;
    user.idUtilisateur = 8;
    // The user and company are declared before the editor, so they outlive the pointers it was
    // given.
    fiche editor(sql.data(), &user, &company, nullptr, &m_printer);
    // The spies must be connected before the refresh, whose signals are counted as soon as it
    // returns, without waiting in an event loop.
    QSignalSpy starts(&editor, &fiche::loadingStartPrincipal);
    QSignalSpy texts(&editor, &fiche::loadingTextPrincipal);
    QCOMPARE(editor.refreshFromCloud({}), 0u);
    QVERIFY(starts.count() >= 1);
    QVERIFY(texts.count() >= 1);
    QCOMPARE(localRead(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idCloudFiche = 1")).toInt(), 1);
    QCOMPARE(cloudRead(QStringLiteral("SELECT send FROM fiche WHERE idFicheCloud = 1")).toInt(), 1);
}

void tst_FicheCloudRefresh::listCloudChangesUsesEditorIds()
{
    seedSentCase();
    societe company(sql.data());
    company.idCloud = LabId;
    utilisateur user(sql.data());
    user.idCloud = LabUser;
    fiche editor(sql.data(), &user, &company, nullptr, &m_printer);
    QList<QPair<uint, uint>> toUpdate;
    QList<uint> local, cloud, deleted;
    QCOMPARE(editor.listCloudChanges(&toUpdate, &local, &cloud, &deleted), 0u);
    // The pair holds 1, the idFicheCloud of the seeded row, and 0, as this test has fetched no
    // local copy. The case must not appear in the other three lists as well.
    QCOMPARE(toUpdate, (QList<QPair<uint, uint>> { { 1u, 0u } }));
    QVERIFY(local.isEmpty() && cloud.isEmpty() && deleted.isEmpty());
}

QTEST_MAIN(tst_FicheCloudRefresh)
#include "tst_fichecloudrefresh.moc"
