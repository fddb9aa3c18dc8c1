/*
 * Checks how a user record travels between the members of a utilisateur object and its row in the
 * local database. Before each test, init prepares a fresh database and the SQL_tools object that
 * the test's utilisateur objects work through. Tests add rows with addUser or plain SQL, call the
 * method under test, then compare the members with the stored columns, often through a second
 * load. To make a write fail, the table is renamed for the length of one call. The password tests
 * follow mailMdp from clear text to its stored bytes and back.
 */
#include "store/secretstore.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "tests/store/companyfixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace CompanyFixture;

// The local user record: users listed, added, loaded and changed, and the
// stored form of the mail password.
class tst_Utilisateur : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    // Runs before each test function and each data row. Ids therefore start at 1 every time, which
    // tests that load user 1 directly count on.
    void init() { QVERIFY(freshLocal(sql)); }
    // Runs even after a failed check. The utilisateur objects hold a raw pointer to this object,
    // but they are local to the test and already gone by now.
    void cleanup() { sql.reset(); }

    void idsAreNeverReused();
    void addStampsBothDates();
    void sevenArgumentAddStoresThree();
    void listedByDate();
    void loadFillsMembers();
    void loadUnknownLeavesMembers();
    void updateLocal();
    void setMailServer_data();
    void setMailServer();
    void setMailFailureLeavesMembers();
    void passwordStoredProtected();
    void otherAccountCannotReadPassword();
    void legacyCompressedPassword();
    void unreadablePasswordsAreEmpty_data();
    void unreadablePasswordsAreEmpty();
    void clearMail();
    void teintierAndDefShade();
    void deleteLocalUser();
    void countsAndPurge();

private:
    // Adds a user and returns its id, or 0 if the insert failed. The id is read back as the
    // highest in the table, which is right only because new ids lie above all existing ones.
    uint addUser(const QString& nom, const QString& prenom = QStringLiteral("P"), const QString& title = QString())
    {
        const QString values[3] = { nom, prenom, title };
        if (!sql->addUtilisateur(values, 1))
            return 0;
        return localValue(QStringLiteral("MAX(idUtilisateur)"), QStringLiteral("utilisateur")).toUInt();
    }
    QScopedPointer<SQL_tools> sql;
};

void tst_Utilisateur::idsAreNeverReused()
{
    QCOMPARE(addUser(QStringLiteral("A")), 1u);
    // Explicit ids leave a gap at 3 and 4. The counter goes on from the highest id, so the next
    // user gets 6.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO utilisateur (idUtilisateur, nom) VALUES (2, 'B'), "
                                                   "(5, 'E')")));
    QCOMPARE(addUser(QStringLiteral("F")), 6u);
    // The highest user goes away: the next one still gets a new id.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM utilisateur WHERE idUtilisateur = 6")));
    // Taking the highest id plus one would give 6 again, and records that still name the deleted
    // user would then point to a new one.
    QCOMPARE(addUser(QStringLiteral("G")), 7u);
    // Users 1, 2, 5 and 7 are left.
    QCOMPARE(sql->countUtilisateurs(), 4u);
}

void tst_Utilisateur::addStampsBothDates()
{
    utilisateur user(sql.data());
    QVERIFY(user.addLocal(QStringLiteral("Martin"), QStringLiteral("Anne"), QStringLiteral("Dr."), 1));
    QCOMPARE(user.idUtilisateur, utilisateur::NoUser); // nobody logged in by it
    const QString where = QStringLiteral("WHERE nom = 'Martin'");
    const QDateTime date = localValue(QStringLiteral("date"), QStringLiteral("utilisateur"), where).toDateTime();
    // Both columns must hold the same moment, so that a new user does not look modified since it
    // was added.
    QCOMPARE(
        localValue(QStringLiteral("derniere_modification"), QStringLiteral("utilisateur"), where).toDateTime(), date);
    QDateTime utc = date;
    // The column carries no time zone. This relabels the value as UTC without moving the clock
    // time, so a stamp written in local time would be off by the zone's offset and fail the
    // two-minute limit below.
    utc.setTimeSpec(Qt::UTC);
    QVERIFY(qAbs(utc.secsTo(QDateTime::currentDateTimeUtc())) < 120);
    // The third argument, here a title, is kept in the telephone column.
    QCOMPARE(localValue(QStringLiteral("telephone"), QStringLiteral("utilisateur"), where).toString(),
        QStringLiteral("Dr."));
    QCOMPARE(localValue(QStringLiteral("idSociete"), QStringLiteral("utilisateur"), where).toUInt(), 1u);
}

void tst_Utilisateur::sevenArgumentAddStoresThree()
{
    utilisateur user(sql.data());
    QVERIFY(user.addLocal(
        QStringLiteral("Durand"), QStringLiteral("Paul"), QString(), QString(), QString(), QStringLiteral("0"), 3));
    // The first user of a fresh database has id 1. Column 4 must read back empty although "0" was
    // passed as the sixth argument, and column 6 holds the last argument, 3.
    const SqlRows rows = sql->getUtilisateur(1);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(1).toString(), QStringLiteral("Durand"));
    QCOMPARE(rows.first().value(4).toString(), QString());
    QCOMPARE(rows.first().value(6).toUInt(), 3u);
}

void tst_Utilisateur::listedByDate()
{
    // Late is inserted first and gets id 1, Early gets id 2. A list sorted by id would start with
    // Late, so finding id 2 in the first row proves the order by date.
    QVERIFY(TestDbServer::execLocal(QStringLiteral(
        "INSERT INTO utilisateur (nom, prenom, date, telephone) VALUES ('Late', 'L', '2024-05-01 10:00:00', 'Mr.'), "
        "('Early', 'E', '2020-01-01 10:00:00', 'Ms.')")));
    QSqlQuery query = sql->getUtilisateurs();
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("Early"));
    QCOMPARE(query.value(1).toString(), QStringLiteral("E"));
    QCOMPARE(query.value(3).toUInt(), 2u);
    QCOMPARE(query.value(4).toString(), QStringLiteral("Ms."));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("Late"));
    QVERIFY(!query.next());
}

void tst_Utilisateur::loadFillsMembers()
{
    // mailMdp is left out so that the password column is NULL, which load must turn into an empty
    // string.
    QVERIFY(TestDbServer::execLocal(QStringLiteral(
        "INSERT INTO utilisateur (nom, prenom, date, telephone, idCloud, idSociete, mail, mailServer, mailType, "
        "teintier) VALUES ('Martin', 'Anne', '2024-05-01 10:00:00', 'Pr.', 77, 1, 'a@m.example', 'smtp.m.example', "
        "1, 'Guide A')")));
    utilisateur user(sql.data());
    QVERIFY(user.load(1));
    QCOMPARE(user.idUtilisateur, 1u);
    QCOMPARE(user.nom, QStringLiteral("Martin"));
    QCOMPARE(user.prenom, QStringLiteral("Anne"));
    // The stored clock time is taken as UTC: 10:00 stays 10:00 UTC whatever the machine's time
    // zone.
    QCOMPARE(user.date, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    QCOMPARE(user.telephone, QStringLiteral("Pr."));
    QCOMPARE(user.idCloud, 77u);
    QCOMPARE(user.mail, QStringLiteral("a@m.example"));
    QVERIFY(user.mailMdp.isEmpty()); // NULL password
    QCOMPARE(user.mailServer, QStringLiteral("smtp.m.example"));
    QCOMPARE(user.mailType, 1);
    QCOMPARE(user.teintier, QStringLiteral("Guide A"));
}

void tst_Utilisateur::loadUnknownLeavesMembers()
{
    const uint id = addUser(QStringLiteral("A"));
    utilisateur user(sql.data());
    QVERIFY(user.load(id));
    // The row disappears behind the object's back. The second load must report this and leave the
    // id and name from the first one in place.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM utilisateur")));
    QVERIFY(!user.load(id));
    QCOMPARE(user.idUtilisateur, id);
    QCOMPARE(user.nom, QStringLiteral("A"));
    QVERIFY(!user.load(999));
}

void tst_Utilisateur::updateLocal()
{
    const uint id = addUser(QStringLiteral("Old"));
    // addUser has just stamped the current time, so a new stamp could not be told from the old
    // one. Moving it back to 2001 makes the change visible.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE utilisateur SET derniere_modification = '2001-01-01'")));
    utilisateur user(sql.data());
    QVERIFY(user.load(id));
    QVERIFY(user.updateLocal(QStringLiteral("New"), QStringLiteral("Prenom"), QStringLiteral("Mrs."), id));
    QCOMPARE(user.nom, QStringLiteral("Old")); // members are the caller's business
    QVERIFY(user.load(id));
    QCOMPARE(user.nom, QStringLiteral("New"));
    QCOMPARE(user.prenom, QStringLiteral("Prenom"));
    QCOMPARE(user.telephone, QStringLiteral("Mrs."));
    QVERIFY(localValue(QStringLiteral("derniere_modification"), QStringLiteral("utilisateur")).toDate().year() > 2001);

    // Without its table the UPDATE fails while the connection stays up.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("RENAME TABLE utilisateur TO utilisateur_away")));
    LogCapture log;
    const bool ok = user.updateLocal(QStringLiteral("X"), QStringLiteral("Y"), QString(), id);
    // The table gets its name back before the result is checked, because a failing QVERIFY leaves
    // the function at once.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("RENAME TABLE utilisateur_away TO utilisateur")));
    QVERIFY(!ok);
    QVERIFY(log.contains(QStringLiteral("Problem of updating of local user into the cloud")));
}

void tst_Utilisateur::setMailServer_data()
{
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("storedServer");
    // With no server given, it becomes "smtp." plus the part after the at sign. A second at sign
    // ends that part, so "a@b@c" gives "smtp.b".
    QTest::newRow("derived") << "anne@cabinet.example"
                             << "" << true << "smtp.cabinet.example";
    QTest::newRow("two at signs") << "a@b@c"
                                  << "" << true << "smtp.b";
    QTest::newRow("given server kept") << "anne@cabinet.example"
                                       << "mail.other.example" << true << "mail.other.example";
    // A given server is kept as it is, and the address is then not examined.
    QTest::newRow("given server, odd address") << "noatsign"
                                               << "smtp.x" << true << "smtp.x";
    // Nothing follows the at sign, so no server can be derived and the call is refused, as it is
    // without any at sign.
    QTest::newRow("ends with at sign") << "anne@"
                                       << "" << false << "";
    QTest::newRow("no at sign") << "anne"
                                << "" << false << "";
    // An empty address with an empty server is accepted, unlike an address from which no server
    // can be derived.
    QTest::newRow("everything empty") << ""
                                      << "" << true << "";
}

void tst_Utilisateur::setMailServer()
{
    QFETCH(QString, mail);
    QFETCH(QString, server);
    QFETCH(bool, ok);
    QFETCH(QString, storedServer);
    const uint id = addUser(QStringLiteral("A"));
    utilisateur user(sql.data());
    QVERIFY(user.load(id));
    LogCapture log;
    QCOMPARE(user.setMail(mail, QStringLiteral("pw"), server, 1), ok);
    // The error must be logged exactly when the call is refused, and not on success.
    QCOMPARE(log.contains(QStringLiteral("erreur de détermination de server Email")), !ok);
    if (ok) {
        QCOMPARE(user.mailServer, storedServer);
        QCOMPARE(user.mail, mail);
        QCOMPARE(user.mailType, 1);
        // Loading again overwrites the members from the row, so the checks below see what was
        // saved and not just what setMail put in memory.
        QVERIFY(user.load(id));
        QCOMPARE(user.mailServer, storedServer);
        QCOMPARE(user.mailMdp, QStringLiteral("pw"));
    } else {
        // A refused call leaves both sides alone: the member stays empty and the password column
        // stays NULL.
        QVERIFY(user.mail.isEmpty());
        QVERIFY(localValue(QStringLiteral("mailMdp"), QStringLiteral("utilisateur")).isNull());
    }
}

void tst_Utilisateur::setMailFailureLeavesMembers()
{
    const uint id = addUser(QStringLiteral("A"));
    utilisateur user(sql.data());
    QVERIFY(user.load(id));
    // Starts from saved settings that differ from the new ones in address, password, server and
    // type, so that a partial change of the members would show.
    QVERIFY(user.setMail(QStringLiteral("old@x.example"), QStringLiteral("oldpw"), QString(), 0));
    QVERIFY(TestDbServer::execLocal(QStringLiteral("RENAME TABLE utilisateur TO utilisateur_away")));
    // The address is valid and a server can be derived from it, so only the write to the database
    // can fail here.
    const bool ok = user.setMail(QStringLiteral("new@y.example"), QStringLiteral("newpw"), QString(), 1);
    QVERIFY(TestDbServer::execLocal(QStringLiteral("RENAME TABLE utilisateur_away TO utilisateur")));
    QVERIFY(!ok);
    QCOMPARE(user.mail, QStringLiteral("old@x.example"));
    QCOMPARE(user.mailMdp, QStringLiteral("oldpw"));
    QCOMPARE(user.mailServer, QStringLiteral("smtp.x.example"));
    QCOMPARE(user.mailType, 0);
}

void tst_Utilisateur::passwordStoredProtected()
{
    const uint id = addUser(QStringLiteral("A"));
    utilisateur user(sql.data());
    QVERIFY(user.load(id));
    // The accented letter also tests the conversion to bytes and back. The plain ASCII part
    // "s3cret" is searched for separately below, since it would show up in any encoding that keeps
    // ASCII as it is.
    const QString password = QStringLiteral("Très-s3cret!");
    LogCapture log;
    QVERIFY(user.setMail(QStringLiteral("anne@cabinet.example"), password, QString(), 0));
    const QByteArray stored = localValue(QStringLiteral("mailMdp"), QStringLiteral("utilisateur")).toByteArray();
    QVERIFY(SecretStore::isProtected(stored));
    QVERIFY(!stored.contains(password.toUtf8()));
    QVERIFY(!stored.contains("s3cret"));
    // The capture began before setMail, so whatever that call logged is searched for the password.
    for (const QString& line : log.messages())
        QVERIFY2(!line.contains(QStringLiteral("s3cret")), qPrintable(line));

    // A second object has only the stored bytes to work from, so this shows that they can be
    // turned back into the password.
    utilisateur other(sql.data());
    QVERIFY(other.load(id));
    QCOMPARE(other.mailMdp, password);
}

void tst_Utilisateur::otherAccountCannotReadPassword()
{
    const uint id = addUser(QStringLiteral("A"));
    utilisateur user(sql.data());
    QVERIFY(user.load(id));
    QVERIFY(user.setMail(QStringLiteral("anne@cabinet.example"), QStringLiteral("pw-42"), QString(), 0));

    // Another account: another HOME, hence another configuration folder and key.
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir other;
    qputenv("HOME", other.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (other.path() + QStringLiteral("/.config")).toLocal8Bit());
    utilisateur stranger(sql.data());
    const bool loaded = stranger.load(id);
    // The environment belongs to the whole process. It is put back before the first check, since a
    // failing QVERIFY would otherwise leave later tests with the wrong folders.
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    // An unreadable password does not make the load fail: the user is still loaded, with the mail
    // address filled in and the password empty.
    QVERIFY(loaded);
    QVERIFY(stranger.mailMdp.isEmpty());
    QCOMPARE(stranger.mail, QStringLiteral("anne@cabinet.example"));

    // The owner reads the password again under the first HOME, which shows that the stranger's
    // load neither changed the row nor replaced the owner's key.
    utilisateur owner(sql.data());
    QVERIFY(owner.load(id));
    QCOMPARE(owner.mailMdp, QStringLiteral("pw-42"));
}

void tst_Utilisateur::legacyCompressedPassword()
{
    const uint id = addUser(QStringLiteral("A"));
    // Older databases hold the password compressed, with a trailing zero byte.
    QSqlQuery query(TestDbServer::adminDatabase());
    QVERIFY(query.prepare(QStringLiteral("UPDATE %1.utilisateur SET mailMdp = :p, mail = 'a@b.example'")
                              .arg(TestDbServer::localDatabaseName())));
    // Bound as a value because the compressed bytes are binary. The ten letters and the zero byte
    // make 11 bytes before compression, and the zero must not show up in the loaded password.
    query.bindValue(QStringLiteral(":p"), qCompress(QStringLiteral("ancien-mdp").toUtf8() + QByteArray(1, '\0')));
    QVERIFY(query.exec());
    utilisateur user(sql.data());
    QVERIFY(user.load(id));
    QCOMPARE(user.mailMdp, QStringLiteral("ancien-mdp"));
    // Saving the mail settings rewrites it protected.
    QVERIFY(user.setMail(user.mail, user.mailMdp, user.mailServer, user.mailType));
    QVERIFY(
        SecretStore::isProtected(localValue(QStringLiteral("mailMdp"), QStringLiteral("utilisateur")).toByteArray()));
    QVERIFY(user.load(id));
    QCOMPARE(user.mailMdp, QStringLiteral("ancien-mdp"));
}

// Stored values that give no password. Bytes in no known form must not be passed on as if they
// were clear text, and a damaged value must give an empty string. The 7 in the last two rows is
// the byte count of the literal.
void tst_Utilisateur::unreadablePasswordsAreEmpty_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("null") << QByteArray();
    QTest::newRow("garbage") << QByteArray("not a password");
    QTest::newRow("huge announced length") << QByteArray("\x7f\xff\xff\xff\x78\x9c\x01", 7);
    QTest::newRow("truncated protected") << QByteArray("KVSS\x01\x02\x03", 7);
}

void tst_Utilisateur::unreadablePasswordsAreEmpty()
{
    QFETCH(QByteArray, stored);
    QVERIFY(utilisateur::decodeMailPassword(stored).isEmpty());
}

void tst_Utilisateur::clearMail()
{
    const uint id = addUser(QStringLiteral("A"));
    utilisateur user(sql.data());
    QVERIFY(user.load(id));
    // Type 1 is used so that the return to 0 can be seen.
    QVERIFY(user.setMail(QStringLiteral("anne@cabinet.example"), QStringLiteral("pw"), QString(), 1));
    QVERIFY(sql->clearUtilisateurMail(id));
    // The call on sql clears the row and this one clears the members; neither does the other's
    // part here, so both sides are checked.
    user.clearMail();
    QVERIFY(user.mail.isEmpty() && user.mailMdp.isEmpty() && user.mailServer.isEmpty());
    QCOMPARE(user.mailType, 0);
    // The column must be NULL again, not a protected empty password.
    QVERIFY(localValue(QStringLiteral("mailMdp"), QStringLiteral("utilisateur")).isNull());
    utilisateur reloaded(sql.data());
    QVERIFY(reloaded.load(id));
    QVERIFY(reloaded.mail.isEmpty() && reloaded.mailMdp.isEmpty() && reloaded.mailServer.isEmpty());
    QCOMPARE(reloaded.mailType, 0);
}

void tst_Utilisateur::teintierAndDefShade()
{
    const uint id = addUser(QStringLiteral("A"));
    QVERIFY(sql->setUtilisateurTeintier(id, QStringLiteral("Guide B 3D")));
    utilisateur user(sql.data());
    QVERIFY(user.load(id));
    QCOMPARE(user.teintier, QStringLiteral("Guide B 3D"));
    LogCapture log;
    // The call is given only the number, so the row to change comes from the user loaded above.
    // The value is then read from the table, which holds this one user.
    QVERIFY(user.setDefShade(12));
    QVERIFY(log.contains(QStringLiteral("Change user prefered fiche")));
    QCOMPARE(localValue(QStringLiteral("defShade"), QStringLiteral("utilisateur")).toUInt(), 12u);
}

void tst_Utilisateur::deleteLocalUser()
{
    const uint id = addUser(QStringLiteral("A"));
    // A second user shows that the deletion is limited to the loaded one.
    const uint other = addUser(QStringLiteral("B"));
    utilisateur user(sql.data());
    QVERIFY(user.load(id));
    // The spies must exist before the call, as they record only later signals. One start and one
    // stop are expected, so that a progress display that was opened is closed again.
    QSignalSpy start(sql->progress(), &KvProgress::loadingStart);
    QSignalSpy stop(sql->progress(), &KvProgress::loadingStop);
    QVERIFY(user.deleteUtilisateur());
    QCOMPARE(start.count(), 1);
    QCOMPARE(stop.count(), 1);
    QVERIFY(sql->getUtilisateur(id).isEmpty());
    QCOMPARE(sql->getUtilisateur(other).size(), 1);
}

void tst_Utilisateur::countsAndPurge()
{
    const uint id = addUser(QStringLiteral("A"));
    // arg() replaces each %1 with the user's id and then %2 with the next id. The user gets cases
    // at 0, 2 and 3; the first two count as in progress, the third as finished. The fourth is
    // finished too but belongs to someone else.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO fiche (idUser, avancement) VALUES (%1, 0), (%1, 2), "
                                                   "(%1, 3), (%2, 3)")
                                        .arg(id)
                                        .arg(id + 1)));
    utilisateur user(sql.data());
    QVERIFY(user.load(id));
    user.countFiches();
    QCOMPARE(user.nbFichesEnCours, 2u);
    QCOMPARE(user.nbFichesTerminees, 1u);

    QSignalSpy start(sql->progress(), &KvProgress::loadingStart);
    QSignalSpy stop(sql->progress(), &KvProgress::loadingStop);
    // Returns the number of cases removed. Removing at least one also logs the user out, so the id
    // falls back to NoUser.
    QCOMPARE(user.purgeFinishedFiches(), 1u);
    QCOMPARE(user.idUtilisateur, utilisateur::NoUser);
    QCOMPARE(start.count(), 1);
    QCOMPARE(stop.count(), 1);
    // Of four cases only one is gone; the other user's finished case remains.
    QCOMPARE(localValue(QStringLiteral("COUNT(*)"), QStringLiteral("fiche")).toInt(), 3);

    // The purge cleared the id, so the user has to be loaded again before the second purge.
    QVERIFY(user.load(id));
    QCOMPARE(user.purgeFinishedFiches(), 0u); // nothing left: still logged in
    QCOMPARE(user.idUtilisateur, id);
}

QTEST_GUILESS_MAIN(tst_Utilisateur)
#include "tst_utilisateur.moc"
