/*
 * Exercises the contact side of SQL_tools against two test databases, a local one holding a user's
 * contacts and cases and a cloud one holding companies. Before a test function or data row runs,
 * init() rebuilds both and makes the SQL_tools under test. The tests then seed rows directly
 * through the fixture, call sql, and read the outcome back through its own reads or by raw
 * queries. Many also check that the cloud connection is closed again after the call, or look for a
 * log line where the return value alone does not tell the cases apart.
 */
#include "store/contactrecord.h"
#include "store/sql_tools.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"

#include <QSqlField>
#include <QtTest>

using namespace PeopleFixture;

namespace
{

// Local user ids. listNewestFirstAndOwnOnly() writes the same 1 and 2 literally in its SQL, so
// changing them here alone breaks that test.
constexpr uint Anne = 1;
constexpr uint Paul = 2;

// The order is the contract with addManualContact() and updateManualContact(), which take the
// fields by position: name, complement, postcode, city, phone, mail, address.
// manualContactRoundTrip() reads them back in this order, and the tests that rename a contact
// replace index 0.
const QStringList ManualFields
    = { QStringLiteral("Labo Manuel"), QStringLiteral("Céramiste"), QStringLiteral("44000"), QStringLiteral("Nantes"),
          QStringLiteral("0203040506"), QStringLiteral("manuel@labo.example"), QStringLiteral("5 quai d'Aval") };

// Keeps the order of the rows, so first() on the result is the first row the query returned.
QVector<ContactRecord> records(const SqlRows& rows)
{
    QVector<ContactRecord> result;
    for (const QSqlRecord& row : rows)
        result << ContactRecord::fromRecord(row);
    return result;
}

QStringList names(const SqlRows& rows)
{
    QStringList result;
    for (const ContactRecord& c : records(rows))
        result << c.contactName;
    return result;
}

// The assignments go into the statement as raw SQL, so the caller does the quoting, as in "nom =
// 'X'". They must hold no place marker such as %1, because the second arg() would put the id there
// instead of in the WHERE clause.
bool setCloudCompany(uint id, const QString& assignments)
{
    return TestDbServer::execCloud(
        QStringLiteral("UPDATE societe SET %1 WHERE idSocieteCloud = %2").arg(assignments).arg(id));
}

} // namespace

// A user's laboratories, copied from the cloud or entered by hand, and the
// collaborator reads of a case.
class tst_Contacts : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, none of which can work without the
    // server.
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    void init()
    {
        // The order matters: freshLocal() receives the pointer that cleanup() left empty, and
        // setUpCloud() dereferences it.
        QVERIFY(freshLocal(sql));
        QVERIFY(setUpCloud(*sql));
    }
    void cleanup()
    {
        // Runs even when a test stopped halfway at a failed check, so a trigger that blocks writes
        // to the contacts cannot reach the next test. Tests that set no trigger rely on IF EXISTS.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TRIGGER IF EXISTS ") + ContactBlocker));
        sql.reset();
    }

    void recordFromShortRowIsNull();
    void addCloudContactCopiesCompany();
    void readdReplacesOwnCopyOnly();
    void addCloudContactFailures_data();
    void addCloudContactFailures();
    void failedInsertKeepsEarlierCopy();
    void manualContactRoundTrip();
    void manualContactNeedsSevenFields();
    void listNewestFirstAndOwnOnly();
    void lookupsByCloudId();
    void nameByCloudIdFallsBackToCloud();
    void updateManualContactRenamesItsCases();
    void updateOfCloudCopyChangesNothing();
    void refreshManualOnlyStaysOffline();
    void refreshRewritesCopies();
    void refreshStopsAtGoneCompany();
    void refreshUnreachable();
    void deleteCloudContact_data();
    void deleteCloudContact();
    void deleteManualContact_data();
    void deleteManualContact();
    void deleteThatFailsIsReported_data();
    void deleteThatFailsIsReported();
    void chosenAsCaseReceiver();
    void collaborateurContact();
    void collaborateurSociete();
    void collaborateurSocieteUser_data();
    void collaborateurSocieteUser();
    void collaborateurCloudUnreachable();
    void lastCollaborateur_data();
    void lastCollaborateur();
    void collaborations();
    void collaborationsUnreachable();

private:
    // Lives for one test function or one data row only, so nothing such as an unreachable cloud
    // setting carries over.
    QScopedPointer<SQL_tools> sql;
};

void tst_Contacts::recordFromShortRowIsNull()
{
    // Only the id column is present. A record lacking the other columns must give a null contact,
    // not one that is half filled.
    QSqlRecord short_;
    short_.append(QSqlField(QStringLiteral("IdContact"), QVariant::UInt));
    QVERIFY(ContactRecord::fromRecord(short_).isNull());
}

void tst_Contacts::addCloudContactCopiesCompany()
{
    // The second of slack at each end allows for a stored time without milliseconds. A call at
    // 10:00:05.700 may be stored as 10:00:05, which is before the call but still after the limit
    // of 10:00:04.700.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QVERIFY(sql->addCloudContact(Anne, LaboAlpha));
    // The copy needs the cloud only while it reads the company, and the call itself must close the
    // connection.
    QVERIFY(!sql->isCloudOpen());
    const QVector<ContactRecord> list = records(sql->getContacts(Anne));
    QCOMPARE(list.size(), 1);
    const ContactRecord& c = list.first();
    QVERIFY(c.IdContact != 0);
    QCOMPARE(c.IdUser, Anne);
    QCOMPARE(c.contactIdCloud, LaboAlpha);
    QVERIFY(c.isCloudCopy());
    QCOMPARE(c.contactName, QStringLiteral("Labo Alpha"));
    QCOMPARE(c.contactCplName, QStringLiteral("Prothèses"));
    QCOMPARE(c.contactZip, QStringLiteral("75011"));
    QCOMPARE(c.contactCity, QStringLiteral("Paris"));
    QCOMPARE(c.contactPhone, QStringLiteral("0102030405"));
    QCOMPARE(c.email, QStringLiteral("alpha@labo.example"));
    QCOMPARE(c.adresse, QStringLiteral("2 rue Basse"));
    QVERIFY(c.contactDateLastUse >= before);
    QVERIFY(c.contactDateLastUse <= QDateTime::currentDateTimeUtc().addSecs(1));
}

void tst_Contacts::readdReplacesOwnCopyOnly()
{
    // The ids are given explicitly so that the check for an id above 8 proves something: Anne's
    // row 7 was replaced by a newly inserted row, not updated in place. Paul holds a copy of the
    // same company, which must survive because the replacement is limited to one user.
    QVERIFY(addLocalContact(7, Anne, LaboAlpha, QStringLiteral("Ancien nom")));
    QVERIFY(addLocalContact(8, Paul, LaboAlpha, QStringLiteral("Copie de Paul")));
    QVERIFY(sql->addCloudContact(Anne, LaboAlpha));
    const QVector<ContactRecord> anne = records(sql->getContacts(Anne));
    QCOMPARE(anne.size(), 1);
    QVERIFY(anne.first().IdContact > 8);
    QCOMPARE(anne.first().contactName, QStringLiteral("Labo Alpha"));
    QCOMPARE(names(sql->getContacts(Paul)), QStringList { QStringLiteral("Copie de Paul") });
}

void tst_Contacts::addCloudContactFailures_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<uint>("company");
    QTest::newRow("cloud unreachable") << false << LaboAlpha;
    QTest::newRow("company not on the cloud") << true << GoneSociete;
}

void tst_Contacts::addCloudContactFailures()
{
    QFETCH(bool, reachable);
    QFETCH(uint, company);
    // The earlier copy is made for the same company that the call will fail on. Finding row 7 with
    // its old name afterwards shows that a failed cloud read costs the user nothing.
    QVERIFY(addLocalContact(7, Anne, company, QStringLiteral("Copie existante")));
    if (!reachable)
        makeCloudUnreachable(*sql);
    QVERIFY(!sql->addCloudContact(Anne, company));
    const QVector<ContactRecord> anne = records(sql->getContacts(Anne));
    QCOMPARE(anne.size(), 1);
    QCOMPARE(anne.first().IdContact, 7u);
    QCOMPARE(anne.first().contactName, QStringLiteral("Copie existante"));
}

void tst_Contacts::failedInsertKeepsEarlierCopy()
{
    QVERIFY(addLocalContact(7, Anne, LaboAlpha, QStringLiteral("Copie existante")));
    // Here the cloud read succeeds and the local insert fails. Row 7 must still be there, so
    // removing the earlier copy may not take effect unless the new row was stored.
    QVERIFY(blockContacts(QStringLiteral("INSERT")));
    QVERIFY(!sql->addCloudContact(Anne, LaboAlpha));
    const QVector<ContactRecord> anne = records(sql->getContacts(Anne));
    QCOMPARE(anne.size(), 1);
    QCOMPARE(anne.first().IdContact, 7u);
}

void tst_Contacts::manualContactRoundTrip()
{
    QVERIFY(sql->addManualContact(Anne, ManualFields));
    const QVector<ContactRecord> list = records(sql->getContacts(Anne));
    QCOMPARE(list.size(), 1);
    const ContactRecord& c = list.first();
    // A cloud id of 0 is what marks a contact as entered by hand, and isCloudCopy() must agree
    // with it.
    QCOMPARE(c.contactIdCloud, 0u);
    QVERIFY(!c.isCloudCopy());
    QCOMPARE(QStringList(
                 { c.contactName, c.contactCplName, c.contactZip, c.contactCity, c.contactPhone, c.email, c.adresse }),
        ManualFields);
    const SqlRows byId = sql->getContactById(c.IdContact);
    QCOMPARE(byId.size(), 1);
    QCOMPARE(byId.first().value(ContactRecord::EmailColumn).toString(), QStringLiteral("manuel@labo.example"));
    QCOMPARE(sql->getContactName(c.IdContact), QStringLiteral("Labo Manuel"));
    // An unknown id is no error: the name comes back empty and the row list has no entries.
    QCOMPARE(sql->getContactName(c.IdContact + 100), QString());
    QVERIFY(sql->getContactById(c.IdContact + 100).isEmpty());
}

void tst_Contacts::manualContactNeedsSevenFields()
{
    // Six fields are one too few, and the empty list is refused for an update as well. The count
    // shows that the refused add left no partial row.
    QVERIFY(!sql->addManualContact(Anne, ManualFields.mid(0, 6)));
    QVERIFY(!sql->updateManualContact(1, QStringList()));
    QCOMPARE(localCount(QStringLiteral("contact")), 0);
}

void tst_Contacts::listNewestFirstAndOwnOnly()
{
    // The rows are inserted as old, new, paul, mid, so the expected order new, mid, old can only
    // come from sorting on contactDateLastUse. The row "mid" has a cloud id and the others have
    // none, which shows that both kinds share one list.
    QVERIFY(TestDbServer::execLocal(
        QStringLiteral("INSERT INTO contact (IdUser, contactIdCloud, contactName, contactDateLastUse) VALUES "
                       "(1, 0, 'old', '2023-01-01 00:00:00'), (1, 0, 'new', '2024-06-01 00:00:00'), "
                       "(2, 0, 'paul', '2025-01-01 00:00:00'), (1, 2, 'mid', '2024-01-01 00:00:00')")));
    QCOMPARE(names(sql->getContacts(Anne)), QStringList({ "new", "mid", "old" }));
    QVERIFY(sql->getContacts(99).isEmpty());
}

void tst_Contacts::lookupsByCloudId()
{
    QVERIFY(addLocalContact(7, Anne, LaboAlpha, QStringLiteral("Alpha d'Anne")));
    QVERIFY(addLocalContact(8, Paul, LaboAlpha, QStringLiteral("Alpha de Paul")));
    // Neither lookup takes a user, so Anne's and Paul's copies are both found.
    // findContactByIdCloud() is held only to returning a row with the right cloud id, not to whose
    // copy it is.
    QCOMPARE(sql->getContactByIdCloud(LaboAlpha).size(), 2);
    const SqlRows found = sql->findContactByIdCloud(LaboAlpha);
    QVERIFY(!found.isEmpty());
    QCOMPARE(ContactRecord::fromRecord(found.first()).contactIdCloud, LaboAlpha);
    QVERIFY(sql->getContactByIdCloud(LaboBeta).isEmpty());
}

void tst_Contacts::nameByCloudIdFallsBackToCloud()
{
    QVERIFY(addLocalContact(7, Anne, LaboAlpha, QStringLiteral("Alpha local")));
    QVERIFY(addLocalContact(8, Anne, LaboBeta, QString()));
    // A local name wins over the cloud one: the copy says "Alpha local" while the company on the
    // cloud is named "Labo Alpha".
    QCOMPARE(sql->getContactNameByIdCloud(LaboAlpha), QStringLiteral("Alpha local"));
    // An empty copy name and a missing copy both give the cloud name.
    QCOMPARE(sql->getContactNameByIdCloud(LaboBeta), QStringLiteral("Labo Beta"));
    QCOMPARE(sql->getContactNameByIdCloud(OtherSociete), QStringLiteral("Cabinet Autre"));
    QCOMPARE(sql->getCloudSocieteName(GoneSociete), QString());
    QVERIFY(!sql->isCloudOpen());
    makeCloudUnreachable(*sql);
    // With the cloud out of reach the fallback gives an empty name, the same answer as for a
    // company that does not exist.
    QCOMPARE(sql->getContactNameByIdCloud(LaboBeta), QString());
}

void tst_Contacts::updateManualContactRenamesItsCases()
{
    QVERIFY(addLocalContact(7, Anne, 0, QStringLiteral("Avant")));
    // Addressed to contact 7, and a cloud case whose receiving user happens to be 7.
    QVERIFY(addLocalCase({ QStringLiteral("to-manual"), Anne, 0, CloudAnne, 7, OwnSociete, 0, 0, "Avant" }));
    // Both cases have 7 as their fifth value, the receiving user, and differ in the seventh, the
    // receiving company. With company 0 the 7 is a local contact id; with LaboAlpha it is a user
    // of that company, so the rename must test both values or it would change the wrong case.
    QVERIFY(
        addLocalCase({ QStringLiteral("to-cloud"), Anne, 900, CloudAnne, 7, OwnSociete, LaboAlpha, 1, "Labo Alpha" }));
    // Works on a copy, so the shared ManualFields stays as it is for the comparison in other
    // tests.
    QStringList fields = ManualFields;
    fields[0] = QStringLiteral("Après");
    QVERIFY(sql->updateManualContact(7, fields));
    QCOMPARE(sql->getContactName(7), QStringLiteral("Après"));
    const ContactRecord c = ContactRecord::fromRecord(sql->getContactById(7).first());
    QCOMPARE(c.email, QStringLiteral("manuel@labo.example"));
    QCOMPARE(adminValue(false, "nom_societe2", "fiche", "WHERE nom = 'to-manual'").toString(), QStringLiteral("Après"));
    QCOMPARE(
        adminValue(false, "nom_societe2", "fiche", "WHERE nom = 'to-cloud'").toString(), QStringLiteral("Labo Alpha"));
}

void tst_Contacts::updateOfCloudCopyChangesNothing()
{
    QVERIFY(addLocalContact(7, Anne, LaboAlpha, QStringLiteral("Labo Alpha")));
    QStringList fields = ManualFields;
    // The call succeeds although no row was changed, so a true result does not prove that the
    // contact was updated. Cloud copies get new values through the refresh instead.
    QVERIFY(sql->updateManualContact(7, fields));
    QCOMPARE(sql->getContactName(7), QStringLiteral("Labo Alpha"));
}

void tst_Contacts::refreshManualOnlyStaysOffline()
{
    QVERIFY(addLocalContact(7, Anne, 0, QStringLiteral("M1")));
    QVERIFY(addLocalContact(8, Anne, 0, QStringLiteral("M2")));
    LogCapture log;
    QVERIFY(sql->refreshCloudContacts(Anne));
    // One line is logged for each of the two manual contacts, and the absence of a cloud line
    // shows that no connection was tried for them. A user without contacts also counts as
    // refreshed.
    QCOMPARE(log.count(QStringLiteral("Try updating non-cloud contact. Ignoring.")), 2);
    QVERIFY(!log.contains(QStringLiteral("-> db : Cloud")));
    QVERIFY(sql->refreshCloudContacts(99));
}

void tst_Contacts::refreshRewritesCopies()
{
    QVERIFY(addLocalContact(7, Anne, LaboAlpha, QStringLiteral("Ancien Alpha")));
    QVERIFY(addLocalContact(8, Paul, LaboAlpha, QStringLiteral("Alpha de Paul")));
    QVERIFY(addLocalContact(9, Anne, 0, QStringLiteral("Manuel")));
    QVERIFY(setCloudCompany(LaboAlpha, QStringLiteral("nom = 'Alpha Renommé', mail = 'new@alpha.example'")));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QVERIFY(sql->refreshCloudContacts(Anne));
    QVERIFY(!sql->isCloudOpen());
    // The contact is still found under id 7: a refresh updates the copy in place, while adding the
    // company again gives a new id. Cases and dialogs that hold the id therefore stay valid.
    const ContactRecord alpha = ContactRecord::fromRecord(sql->getContactById(7).first());
    QCOMPARE(alpha.contactName, QStringLiteral("Alpha Renommé"));
    QCOMPARE(alpha.email, QStringLiteral("new@alpha.example"));
    QCOMPARE(alpha.contactZip, QStringLiteral("75011"));
    QVERIFY(alpha.contactDateLastUse >= before);
    // Another user's copy and the manual contact are untouched.
    QCOMPARE(sql->getContactName(8), QStringLiteral("Alpha de Paul"));
    QCOMPARE(sql->getContactName(9), QStringLiteral("Manuel"));
}

void tst_Contacts::refreshStopsAtGoneCompany()
{
    QVERIFY(addLocalContact(7, Anne, GoneSociete, QStringLiteral("Parti")));
    QVERIFY(addLocalContact(8, Anne, LaboBeta, QStringLiteral("Ancien Beta")));
    // The refresh ends at the first company it cannot read. Beta still exists on the cloud yet
    // keeps its old name, and the copy of the gone company is not deleted. The check depends on
    // contact 7 being visited before contact 8.
    QVERIFY(!sql->refreshCloudContacts(Anne));
    QCOMPARE(sql->getContactName(8), QStringLiteral("Ancien Beta"));
    QCOMPARE(sql->getContacts(Anne).size(), 2);
    QVERIFY(!sql->isCloudOpen());
}

void tst_Contacts::refreshUnreachable()
{
    QVERIFY(addLocalContact(7, Anne, LaboAlpha, QStringLiteral("Alpha")));
    makeCloudUnreachable(*sql);
    QVERIFY(!sql->refreshCloudContact(Anne, LaboAlpha));
    QVERIFY(!sql->refreshCloudContacts(Anne));
    // A cloud id of 0 means a manual contact with nothing to fetch, so this succeeds even while
    // the cloud is out of reach.
    QVERIFY(sql->refreshCloudContact(Anne, 0));
    QCOMPARE(sql->getContactName(7), QStringLiteral("Alpha"));
}

void tst_Contacts::deleteCloudContact_data()
{
    // An owner of 0 means that no case is created. The states 0, 1 and 4 all lead to a refusal, so
    // what counts is that the user has a case for the company, not how far it has got. A case of
    // another user does not block.
    QTest::addColumn<uint>("caseOwner");
    QTest::addColumn<uint>("caseState");
    QTest::addColumn<int>("result");
    QTest::newRow("no case") << 0u << 0u << SQL_tools::ContactDeleted;
    QTest::newRow("case in preparation") << Anne << 0u << SQL_tools::ContactDeleteRefused;
    QTest::newRow("case sent") << Anne << 1u << SQL_tools::ContactDeleteRefused;
    QTest::newRow("case archived") << Anne << 4u << SQL_tools::ContactDeleteRefused;
    QTest::newRow("another user's case") << Paul << 1u << SQL_tools::ContactDeleted;
}

void tst_Contacts::deleteCloudContact()
{
    QFETCH(uint, caseOwner);
    QFETCH(uint, caseState);
    QFETCH(int, result);
    QVERIFY(addLocalContact(7, Anne, LaboAlpha, QStringLiteral("Alpha")));
    if (caseOwner != 0)
        QVERIFY(addLocalCase({ QStringLiteral("c"), caseOwner, 0, 0, 0, OwnSociete, LaboAlpha, caseState }));
    LogCapture log;
    QCOMPARE(sql->deleteCloudContact(7, Anne, LaboAlpha), result);
    QVERIFY(log.contains(QStringLiteral("Nb contacts cloud")));
    // The stored rows must match the result: none left after a deletion, one left after a refusal.
    QCOMPARE(localCount(QStringLiteral("contact")), result == SQL_tools::ContactDeleted ? 0 : 1);
}

void tst_Contacts::deleteManualContact_data()
{
    QTest::addColumn<uint>("caseOwner");
    QTest::addColumn<uint>("caseSociete2");
    QTest::addColumn<int>("result");
    QTest::newRow("no case") << 0u << 0u << SQL_tools::ContactDeleted;
    QTest::newRow("case addressed to it") << Anne << 0u << SQL_tools::ContactDeleteRefused;
    // The receiving user is 7, the same number as the contact, but a receiving company is set, so
    // the case is not addressed to the contact and must not block its deletion.
    QTest::newRow("cloud case with that receiving user") << Anne << LaboAlpha << SQL_tools::ContactDeleted;
    QTest::newRow("another user's case") << Paul << 0u << SQL_tools::ContactDeleted;
}

void tst_Contacts::deleteManualContact()
{
    QFETCH(uint, caseOwner);
    QFETCH(uint, caseSociete2);
    QFETCH(int, result);
    QVERIFY(addLocalContact(7, Anne, 0, QStringLiteral("Manuel")));
    if (caseOwner != 0)
        QVERIFY(addLocalCase({ QStringLiteral("c"), caseOwner, 0, 0, 7, OwnSociete, caseSociete2, 4 }));
    LogCapture log;
    QCOMPARE(sql->deleteManualContact(7, Anne), result);
    QVERIFY(log.contains(QStringLiteral(" nb contacts ")));
    QCOMPARE(localCount(QStringLiteral("contact")), result == SQL_tools::ContactDeleted ? 0 : 1);
}

void tst_Contacts::deleteThatFailsIsReported_data()
{
    QTest::addColumn<bool>("cloudCopy");
    QTest::newRow("cloud copy") << true;
    QTest::newRow("manual contact") << false;
}

void tst_Contacts::deleteThatFailsIsReported()
{
    QFETCH(bool, cloudCopy);
    QVERIFY(addLocalContact(7, Anne, cloudCopy ? LaboAlpha : 0, QStringLiteral("Gardé")));
    // No case exists, so a refusal is ruled out and the blocked DELETE is the only reason for the
    // row to stay. Callers need the third result to tell a database failure from a contact that is
    // in use.
    QVERIFY(blockContacts(QStringLiteral("DELETE")));
    const int result = cloudCopy ? sql->deleteCloudContact(7, Anne, LaboAlpha) : sql->deleteManualContact(7, Anne);
    QCOMPARE(result, SQL_tools::ContactDeleteFailed);
    QCOMPARE(sql->getContacts(Anne).size(), 1);
}

// The contacts dialog hands the chosen contact to the case editor; a case
// addressed to it then blocks its deletion.
void tst_Contacts::chosenAsCaseReceiver()
{
    QVERIFY(sql->addCloudContact(Anne, LaboBeta));
    QVERIFY(sql->addManualContact(Anne, ManualFields));
    const QVector<ContactRecord> list = records(sql->getContacts(Anne));
    QCOMPARE(list.size(), 2);
    for (const ContactRecord& c : list) {
        // The string is cloud id, contact id and name, joined by semicolons; the manual contact
        // gives "0;", its id, then ";Labo Manuel". The count of three holds because neither name
        // contains a semicolon.
        const QStringList parts = c.colString().split(QLatin1Char(';'));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(0).toUInt(), c.contactIdCloud);
        QCOMPARE(parts.at(1).toUInt(), c.IdContact);
        QCOMPARE(parts.at(2), c.contactName);
        // The case's receiver as the case editor writes it.
        const bool cloud = c.isCloudCopy();
        // Exactly one of the two receiver values is set: the contact id for a manual contact or
        // the company id for a cloud copy, with 0 in the other. This is the pair that the two
        // delete functions look for.
        QVERIFY(addLocalCase({ QStringLiteral("case-") + c.contactName, Anne, 0, CloudAnne, cloud ? 0 : c.IdContact,
            OwnSociete, cloud ? c.contactIdCloud : 0, 0, c.contactName }));
        const int refused = cloud ? sql->deleteCloudContact(c.IdContact, Anne, c.contactIdCloud)
                                  : sql->deleteManualContact(c.IdContact, Anne);
        QCOMPARE(refused, SQL_tools::ContactDeleteRefused);
    }
    QCOMPARE(sql->getContactNameByIdCloud(LaboBeta), QStringLiteral("Labo Beta"));
}

void tst_Contacts::collaborateurContact()
{
    QVERIFY(sql->addManualContact(Anne, ManualFields));
    const uint id = ContactRecord::fromRecord(sql->getContacts(Anne).first()).IdContact;
    LogCapture log;
    const SqlRows rows = sql->getCollaborateurContact(id);
    QVERIFY(log.contains(QStringLiteral(" Contact ::  ")));
    QCOMPARE(rows.size(), 1);
    // The values are read by position. Places 0 to 4 and 6 line up with those of
    // getCollaborateurSociete(), places 5 and 7 are blank for a manual contact, and the mail is
    // added at the end as place 8.
    QCOMPARE(rows.first().count(), 9);
    QStringList values;
    for (int i = 0; i < 9; ++i)
        values << rows.first().value(i).toString();
    QCOMPARE(values,
        QStringList({ "Labo Manuel", "Céramiste", "5 quai d'Aval", "44000", "Nantes", "", "0203040506", "",
            "manuel@labo.example" }));
}

void tst_Contacts::collaborateurSociete()
{
    const SqlRows rows = sql->getCollaborateurSociete(LaboAlpha);
    QVERIFY(!sql->isCloudOpen());
    QCOMPARE(rows.size(), 1);
    // Callers depend on the column order, so the count is checked along with the places. Place 5
    // is a date and is compared in ISO form to stay independent of the locale.
    QCOMPARE(rows.first().count(), 8);
    const QSqlRecord& r = rows.first();
    QCOMPARE(r.value(0).toString(), QStringLiteral("Labo Alpha"));
    QCOMPARE(r.value(1).toString(), QStringLiteral("Prothèses"));
    QCOMPARE(r.value(2).toString(), QStringLiteral("2 rue Basse"));
    QCOMPARE(r.value(3).toString(), QStringLiteral("75011"));
    QCOMPARE(r.value(4).toString(), QStringLiteral("Paris"));
    QCOMPARE(r.value(5).toDateTime().toString(Qt::ISODate), QStringLiteral("2019-01-01T00:00:00"));
    QCOMPARE(r.value(6).toString(), QStringLiteral("0102030405"));
    QCOMPARE(r.value(7).toString(), QStringLiteral("1"));
    QVERIFY(sql->getCollaborateurSociete(GoneSociete).isEmpty());
}

void tst_Contacts::collaborateurSocieteUser_data()
{
    QTest::addColumn<uint>("user");
    QTest::addColumn<QVariant>("prenom");
    QTest::addColumn<QVariant>("nom");
    QTest::newRow("user of the laboratory") << CloudLabo << QVariant("Lucie") << QVariant("Alpha");
    QTest::newRow("no such user") << 999u << QVariant() << QVariant();
}

void tst_Contacts::collaborateurSocieteUser()
{
    QFETCH(uint, user);
    QFETCH(QVariant, prenom);
    QFETCH(QVariant, nom);
    const SqlRows rows = sql->getCollaborateurSocieteUser(LaboAlpha, user);
    QVERIFY(!sql->isCloudOpen());
    // An unknown user still gives one row, with the company's values and null names, so a
    // non-empty result does not prove that the user exists.
    QCOMPARE(rows.size(), 1);
    const QSqlRecord& r = rows.first();
    QCOMPARE(r.count(), 9);
    QCOMPARE(r.value(0).toString(), QStringLiteral("Labo Alpha"));
    // Null is checked apart from the text, since toString() gives an empty string for both a null
    // and an empty value. The two name columns at places 1 and 2 put the address at 3, where
    // getCollaborateurSociete() has it at 2.
    QCOMPARE(r.value(1).isNull(), prenom.isNull());
    QCOMPARE(r.value(1).toString(), prenom.toString());
    QCOMPARE(r.value(2).isNull(), nom.isNull());
    QCOMPARE(r.value(2).toString(), nom.toString());
    QCOMPARE(r.value(3).toString(), QStringLiteral("2 rue Basse"));
    QCOMPARE(r.value(8).toString(), QStringLiteral("1"));
}

void tst_Contacts::collaborateurCloudUnreachable()
{
    // A read that found nothing and one that failed are told apart.
    bool ran = false;
    QVERIFY(sql->getCollaborateurSociete(GoneSociete, &ran).isEmpty());
    QVERIFY(ran);
    makeCloudUnreachable(*sql);
    // The flag is set to the opposite of the expected value before the call, so a function that
    // never writes to it fails the test.
    ran = true;
    QVERIFY(sql->getCollaborateurSociete(LaboAlpha, &ran).isEmpty());
    QVERIFY(!ran);
    ran = true;
    QVERIFY(sql->getCollaborateurSocieteUser(LaboAlpha, CloudLabo, &ran).isEmpty());
    QVERIFY(!ran);
    QVERIFY(!sql->isCloudOpen());
}

void tst_Contacts::lastCollaborateur_data()
{
    // An empty cloudChange leaves the company alone, the word DELETE removes it, and other text is
    // an SQL assignment for its row. In the last two data rows Anne still has an older case for
    // Alpha, yet the result is empty: there is no step back to the collaborator before.
    QTest::addColumn<QString>("cloudChange");
    QTest::addColumn<bool>("withCases");
    QTest::addColumn<uint>("id");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("still a laboratory") << "" << true << LaboBeta << "Labo Beta Cloud"
                                        << "";
    QTest::newRow("no case") << "" << false << 0u << ""
                             << "Pas de dernier collaborateur cloud trouvé";
    QTest::newRow("became a practice") << "type = '0'" << true << 0u << ""
                                       << "L'ancien collaborateur n'est plus configuré en tant que prothesiste ";
    QTest::newRow("left the cloud") << "DELETE" << true << 0u << ""
                                    << "L'ancien collaborateur n'est plus present sur le cloud ";
}

void tst_Contacts::lastCollaborateur()
{
    QFETCH(QString, cloudChange);
    QFETCH(bool, withCases);
    QFETCH(uint, id);
    QFETCH(QString, nom);
    QFETCH(QString, logLine);
    // The cloud name is made to differ from the "Beta local" stored in the case, so the expected
    // name shows that it was read from the cloud.
    QVERIFY(setCloudCompany(LaboBeta, QStringLiteral("nom = 'Labo Beta Cloud'")));
    if (cloudChange == QLatin1String("DELETE"))
        QVERIFY(TestDbServer::execCloud(QStringLiteral("DELETE FROM societe WHERE idSocieteCloud = 3")));
    else if (!cloudChange.isEmpty())
        QVERIFY(setCloudCompany(LaboBeta, cloudChange));
    // Anne's newest case went to Beta; Paul's newer case and a manual one do not count.
    QVERIFY(
        addLocalCase({ "old", Anne, 0, CloudAnne, 0, OwnSociete, LaboAlpha, 1, "Labo Alpha", "2024-01-01 00:00:00" }));
    // By date, Beta's 2024-02-01 beats Alpha's 2024-01-01. The two cases of 2025 would win if the
    // owner or the missing receiving company were ignored.
    if (withCases)
        QVERIFY(addLocalCase(
            { "new", Anne, 0, CloudAnne, 0, OwnSociete, LaboBeta, 3, "Beta local", "2024-02-01 00:00:00" }));
    QVERIFY(addLocalCase({ "paul", Paul, 0, CloudPaul, 0, OwnSociete, LaboAlpha, 1, "", "2025-01-01 00:00:00" }));
    QVERIFY(addLocalCase({ "manual", Anne, 0, CloudAnne, 7, OwnSociete, 0, 0, "Manuel", "2025-01-01 00:00:00" }));
    // Removes Anne's last cloud case but leaves Paul's and the manual one, so the empty result
    // also proves that neither of those counts.
    if (!withCases)
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM fiche WHERE nom = 'old'")));

    LogCapture log;
    const LastCollaborateur last = sql->getLastCollaborateur(OwnSociete, CloudAnne);
    QCOMPARE(last.idSocieteCloud, id);
    QCOMPARE(last.nom, nom);
    QCOMPARE(last.isEmpty(), id == 0);
    if (!logLine.isEmpty())
        QVERIFY(log.contains(logLine));
    QVERIFY(!sql->isCloudOpen());
}

void tst_Contacts::collaborations()
{
    // The entries are chosen to expose pattern matching. As a pattern, "%" would match every login
    // and "1labo%special" would match company 6 as well as company 5. Taken literally, "%" matches
    // no login and drops out, while "1labo%special" finds company 5 only. The entry of
    // 0cabinet-autre checks that other logins' collaborations stay out.
    QVERIFY(TestDbServer::execCloud(QStringLiteral(
        "INSERT INTO societe (idSocieteCloud, nom, login, type) VALUES (5, 'Labo Pourcent', '1labo%special', '1'), "
        "(6, 'Labo Pourcent bis', '1labo-special', '1');\n"
        "INSERT INTO collaboration VALUES ('0cabinet-martin', '1labo-beta'), ('0cabinet-martin', '%'), "
        "('0cabinet-martin', '1labo%special'), ('0cabinet-martin', '1labo-alph_'), ('0cabinet-autre', "
        "'1labo-alpha');")));
    const QStringList logins = sql->getCollaborations(Login);
    QVERIFY(!sql->isCloudOpen());
    // Plain entries first; each "%" entry matches only a login spelled exactly so.
    QCOMPARE(logins.mid(0, 2), QStringList({ "1labo-alph_", "1labo-beta" }));
    // Nothing may follow this one entry, so neither "%" nor "1labo-special" has slipped into the
    // result.
    QCOMPARE(logins.mid(2), QStringList({ "1labo%special" }));
    QVERIFY(sql->getCollaborations(QStringLiteral("0inconnu")).isEmpty());
}

void tst_Contacts::collaborationsUnreachable()
{
    // A collaboration is stored first, so the empty list can only come from the failed connection.
    // The list alone does not tell a caller whether the read failed or found nothing.
    QVERIFY(
        TestDbServer::execCloud(QStringLiteral("INSERT INTO collaboration VALUES ('0cabinet-martin', '1labo-beta')")));
    makeCloudUnreachable(*sql);
    QVERIFY(sql->getCollaborations(Login).isEmpty());
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_Contacts)
#include "tst_contacts.moc"
