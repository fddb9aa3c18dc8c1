// SQL_tools: the company row, locally and on the cloud.

#include "store/adressedata.h"
#include "store/pendingcloudedits.h"
#include "store/roadwrites.h"
#include "store/secretstore.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QDebug>
#include <QMutex>

namespace
{

// Keeps the company row of the local database and its counterpart on the cloud. Local reads and
// writes mostly address the whole societe table, while cloud writes are tied to the current login.
// Registration looks for the login before it inserts, so that a company gets one cloud row. An
// address is saved locally first and then sent; one marked as pending is read again from the local
// row and sent later, and its mark goes only once the cloud has taken it. The credential passes
// through SecretStore before it reaches the database.
const QString Purpose = QStringLiteral("societe");

} // namespace

// getSociete selects the columns in this order, so code that reads its rows by position depends on
// it: nom is 0, complement_nom is 1. Add new columns at the end to keep those positions.
const QStringList SQL_tools::SocieteColumns = {
    QStringLiteral("nom"),
    QStringLiteral("complement_nom"),
    QStringLiteral("adresse"),
    QStringLiteral("code_postal"),
    QStringLiteral("ville"),
    QStringLiteral("date"),
    QStringLiteral("nb_util"),
    QStringLiteral("telephone"),
    QStringLiteral("idCloud"),
    QStringLiteral("cloudCredential"),
    QStringLiteral("derniere_modification"),
    QStringLiteral("idSociete"),
    QStringLiteral("login"),
    QStringLiteral("type"),
    QStringLiteral("marketURL"),
    QStringLiteral("data_varChar1"),
    QStringLiteral("data_varChar2"),
    QStringLiteral("data_int"),
    QStringLiteral("description"),
    QStringLiteral("rawAdresseData"),
    QStringLiteral("pays"),
    QStringLiteral("lat"),
    QStringLiteral("lon"),
    QStringLiteral("idPlace"),
    QStringLiteral("version"),
};

// A failed read gives 0, just like an empty table, because no success flag is requested.
uint SQL_tools::countSocietes()
{
    StatementRunner db(this, StatementRunner::Local, Purpose);
    const SqlRows rows = db.select(QStringLiteral("SELECT count(idSociete) FROM societe"), {}, nullptr);
    return rows.isEmpty() ? 0 : rows.first().value(0).toUInt();
}

SqlRows SQL_tools::getSociete()
{
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.select(
        QStringLiteral("SELECT %1 FROM societe").arg(SocieteColumns.join(QStringLiteral(", "))), {}, nullptr);
}

// The values are taken by position: name, complement, description, telephone, credential in plain
// text, login, type, market URL. The array reference fixes the length at 8, so a shorter array
// does not compile.
bool SQL_tools::addSociete(const QString (&values)[8])
{
    // The credential is kept at rest only in protected form.
    QString credential;
    QString error;
    // Done before anything is written: if the protection fails, no row is inserted, rather than
    // one with a plain or empty credential.
    if (!SecretStore::protectText(values[4], &credential, &error)) {
        qWarning() << "Societe : cannot protect the cloud credential:" << error;
        return false;
    }
    // One reading of the clock serves both columns, so a new company has the same creation and
    // modification time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.exec(QStringLiteral("INSERT INTO societe (nom, complement_nom, description, telephone, cloudCredential, "
                                  "login, date, derniere_modification, type, marketURL) VALUES (:nom, "
                                  ":complement_nom, :description, :telephone, :cloudCredential, :login, :date, "
                                  ":derniere_modification, :type, :marketURL)"),
        {
            { QStringLiteral(":nom"), values[0] },
            { QStringLiteral(":complement_nom"), values[1] },
            { QStringLiteral(":description"), values[2] },
            { QStringLiteral(":telephone"), values[3] },
            { QStringLiteral(":cloudCredential"), credential },
            { QStringLiteral(":login"), values[5] },
            { QStringLiteral(":date"), now },
            { QStringLiteral(":derniere_modification"), now },
            { QStringLiteral(":type"), values[6] },
            { QStringLiteral(":marketURL"), values[7] },
        });
}

// The positions differ from addSociete after the telephone: 4 is the type, 5 the market URL and 6
// data_varChar1. Login and credential are not touched; protectSocieteCredential replaces the
// credential. The statement has no WHERE, so it applies to the table as a whole.
bool SQL_tools::updateSociete(const QString (&values)[7])
{
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.exec(QStringLiteral("UPDATE societe SET nom = :nom, complement_nom = :complement_nom, description = "
                                  ":description, telephone = :telephone, type = :type, marketUrl = :marketUrl, "
                                  "data_varChar1 = :data_varChar1"),
        {
            { QStringLiteral(":nom"), values[0] },
            { QStringLiteral(":complement_nom"), values[1] },
            { QStringLiteral(":description"), values[2] },
            { QStringLiteral(":telephone"), values[3] },
            { QStringLiteral(":type"), values[4] },
            { QStringLiteral(":marketUrl"), values[5] },
            { QStringLiteral(":data_varChar1"), values[6] },
        });
}

namespace
{

// The counter statements log nothing of their own.
bool runQuiet(SQL_tools* tools, const QString& statement, uint idSociete)
{
    // Asked before a connection is taken, so a refused step leaves the database alone.
    if (!KvRoadWrites::keptStep())
        return false;
    StatementRunner db(tools, StatementRunner::Local, Purpose);
    if (!db.isOpen())
        return false;
    QSqlQuery query(db.database());
    // This function prepares and runs the query itself instead of calling db.exec, so it asks
    // allowed() about the statement first. A refusal and a failed prepare both end in false
    // without a log line.
    if (!KvRoadWrites::allowed(statement) || !query.prepare(statement))
        return false;
    query.bindValue(QStringLiteral(":idSociete"), idSociete);
    return query.exec();
}

} // namespace

bool SQL_tools::incrementNbUtil(uint idSociete)
{
    // The database does the addition. Reading the counter, adding 1 and writing it back would lose
    // a count when two programs do so at the same time: both would read 4 and both would write 5.
    return runQuiet(
        this, QStringLiteral("UPDATE societe SET nb_util = nb_util + 1 WHERE idSociete= :idSociete"), idSociete);
}

bool SQL_tools::decrementNbUtil(uint idSociete)
{
    return runQuiet(
        this, QStringLiteral("UPDATE societe SET nb_util = nb_util - 1 WHERE idSociete = :idSociete"), idSociete);
}

// Takes the credential in plain text and stores the protected form. When the protection fails, the
// row keeps its former credential.
bool SQL_tools::protectSocieteCredential(uint idSociete, const QString& credential)
{
    QString stored;
    QString error;
    if (!SecretStore::protectText(credential, &stored, &error)) {
        qWarning() << "Societe : cannot protect the cloud credential:" << error;
        return false;
    }
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.exec(QStringLiteral("UPDATE societe SET cloudCredential = :cloudCredential WHERE idSociete = :idSociete"),
        { { QStringLiteral(":cloudCredential"), stored }, { QStringLiteral(":idSociete"), idSociete } });
}

// Returns the company's cloud id, or 0 when the lookup failed. The callback decides between three
// cases: lookup failed, give up; id 42 found, return 42 without inserting; lookup ran and found
// nothing, insert. It captures login by reference, so it must be run before this method returns.
uint SQL_tools::registerSocieteOnCloud(uint idSociete)
{
    const QString login = getLogin();
    return kvRegisterOnCloud(this, QStringLiteral("societe"), QStringLiteral("idSociete"), idSociete,
        [&login](const StatementRunner& cloud, const QSqlRecord& row, uint idSocieteCloud, bool ran) -> uint {
            if (!ran) {
                // Unknown whether the login is there: inserting could make a second row.
                qWarning() << "Register : cloud lookup of the company login failed";
                return 0;
            }
            if (idSocieteCloud != 0)
                return idSocieteCloud;
            // Builds the cloud row from the local one. The local date becomes date_inscription,
            // and the cloud server's own clock sets derniere_connection. Coordinates are copied as
            // stored integers in millionths of a degree; even 180 degrees, 180000000, fits in an
            // int.
            const uint inserted = cloud.insert(
                QStringLiteral("INSERT INTO societe (nom, complement_nom, adresse, code_postal, ville, telephone, "
                               "date_inscription, derniere_connection, derniere_modification, login, type, "
                               "description, rawAdresseData, pays, lat, lon, idPlace, marketUrl, version, nb_util) "
                               "VALUES (:nom, :complement_nom, :adresse, :code_postal, :ville, :telephone, "
                               ":date_inscription, NOW(), :derniere_modification, :login, :type, :description, "
                               ":rawAdresseData, :pays, :lat, :lon, :idPlace, :marketUrl, :version, :nb_util)"),
                {
                    { QStringLiteral(":nom"), row.value("nom").toString() },
                    { QStringLiteral(":complement_nom"), row.value("complement_nom").toString() },
                    { QStringLiteral(":adresse"), row.value("adresse").toString() },
                    { QStringLiteral(":code_postal"), row.value("code_postal").toString() },
                    { QStringLiteral(":ville"), row.value("ville").toString() },
                    { QStringLiteral(":telephone"), row.value("telephone").toString() },
                    { QStringLiteral(":date_inscription"), row.value("date") },
                    { QStringLiteral(":derniere_modification"), row.value("derniere_modification") },
                    { QStringLiteral(":login"), login },
                    { QStringLiteral(":type"), row.value("type").toString() },
                    { QStringLiteral(":description"), row.value("description").toString() },
                    { QStringLiteral(":rawAdresseData"), row.value("rawAdresseData").toString() },
                    { QStringLiteral(":pays"), row.value("pays").toString() },
                    { QStringLiteral(":lat"), row.value("lat").toInt() },
                    { QStringLiteral(":lon"), row.value("lon").toInt() },
                    { QStringLiteral(":idPlace"), row.value("idPlace").toString() },
                    { QStringLiteral(":marketUrl"), row.value("marketURL").toString() },
                    { QStringLiteral(":version"), row.value("version") },
                    // A company registered after its users were added counts them at once.
                    { QStringLiteral(":nb_util"), row.value("nb_util").toUInt() },
                });
            // An id of 0 means that no row was made, which is not yet a failure: the lookup below
            // checks whether another registration got there first.
            if (inserted != 0)
                return inserted;
            // The login is unique on the cloud: a registration from elsewhere
            // that got there first has made the row, which is this company's.
            bool found = false;
            return kvCloudSocieteIdByLogin(cloud, login, &found);
        });
}

// Overwrites the cloud row of the current login, found by login and not by id. The arrays are read
// by position, so a change in the caller's order would put values into the wrong columns without
// an error.
bool SQL_tools::updateCloudSociete(const QString (&texts)[17], const uint (&uints)[2], const QDateTime (&dates)[2])
{
    if (!KvRoadWrites::keptStep())
        return false;
    // Both dates are sent as text to the second, in whatever time zone the QDateTime carries,
    // since toString converts nothing. An invalid date becomes an empty text.
    const QString stamp = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    StatementRunner db(this, StatementRunner::Cloud, Purpose);
    return db.exec(
        QStringLiteral("UPDATE societe SET nom = :nom, complement_nom = :complement_nom, type = :type, adresse = "
                       ":adresse, code_postal = :code_postal, ville = :ville, date_inscription = :date_inscription, "
                       "nb_util = :nb_util, telephone = :telephone, derniere_connection = :now, "
                       "derniere_modification = :derniere_modification, description = :description, "
                       "rawAdresseData = :rawAdresseData, pays = :pays, lat = :lat, lon = :lon, idPlace = :idPlace, "
                       "marketURL = :marketURL, version = :version, mail = :mail WHERE login = :login"),
        {
            { QStringLiteral(":nom"), texts[0] },
            { QStringLiteral(":complement_nom"), texts[1] },
            { QStringLiteral(":adresse"), texts[2] },
            { QStringLiteral(":code_postal"), texts[3] },
            { QStringLiteral(":ville"), texts[4] },
            { QStringLiteral(":telephone"), texts[5] },
            { QStringLiteral(":type"), texts[7] },
            { QStringLiteral(":description"), texts[8] },
            { QStringLiteral(":rawAdresseData"), texts[9] },
            { QStringLiteral(":pays"), texts[10] },
            { QStringLiteral(":lat"), kvDegreesTextToMicro(texts[11]) },
            { QStringLiteral(":lon"), kvDegreesTextToMicro(texts[12]) },
            { QStringLiteral(":idPlace"), texts[13] },
            { QStringLiteral(":marketURL"), texts[14] },
            { QStringLiteral(":version"), versionValue(texts[15].toFloat()) },
            { QStringLiteral(":mail"), texts[16] },
            { QStringLiteral(":date_inscription"), dates[0].toString(stamp) },
            { QStringLiteral(":derniere_modification"), dates[1].toString(stamp) },
            { QStringLiteral(":nb_util"), uints[0] },
            { QStringLiteral(":now"), QDateTime::currentDateTimeUtc() },
            { QStringLiteral(":login"), getLogin() },
        });
}

namespace
{

// Raises or lowers the user counter of the current login's cloud company.
// Through the statement runner: a statement that times out is logged and
// marks the cloud silent like any other.
bool changeCloudNbUtil(SQL_tools* tools, bool increment)
{
    StatementRunner db(tools, StatementRunner::Cloud, Purpose);
    if (!db.isOpen())
        return false;
    const QString login = tools->getLogin();
    bool found = false;
    // The id is looked up from the login, and the update then requires both. A login that is not
    // found, or an id of 0, ends here without a write.
    const uint idCloud = kvCloudSocieteIdByLogin(db, login, &found);
    // keptStep() comes last in the test, after the lookup: a refused step still reads the cloud
    // but does not change the counter.
    if (!found || idCloud == 0 || !KvRoadWrites::keptStep())
        return false;
    const QString statement = increment
        ? QStringLiteral("UPDATE societe SET nb_util = nb_util + 1 WHERE idSocieteCloud = :idCloud AND login = :login")
        : QStringLiteral("UPDATE societe SET nb_util = nb_util - 1 WHERE idSocieteCloud = :idCloud AND login = :login");
    return db.exec(statement, { { QStringLiteral(":idCloud"), idCloud }, { QStringLiteral(":login"), login } });
}

// Shared by the local and the cloud UPDATE, so both always write the same eight columns. The
// bindings built in setSocieteAdresse and sendPendingAdresse must use exactly these placeholders;
// a new address column has to be added in all three places.
const QString AdresseColumns = QStringLiteral("rawAdresseData = :rawAdresseData, pays = :pays, ville = :ville, "
                                              "code_postal = :code_postal, adresse = :adresse, lat = :lat, lon = "
                                              ":lon, idPlace = :idPlace");

// The address on the cloud row of company idCloud, which must be the
// current login's.
bool writeCloudAdresse(SQL_tools* tools, const SqlBindings& bindings, uint idCloud)
{
    StatementRunner db(tools, StatementRunner::Cloud, Purpose);
    if (!db.isOpen())
        return false;
    // A copy, because the caller's list holds just the address and the two placeholders added here
    // belong to the cloud statement's WHERE.
    SqlBindings cloudBindings = bindings;
    cloudBindings.append({ QStringLiteral(":idCloud"), idCloud });
    cloudBindings.append({ QStringLiteral(":login"), tools->getLogin() });
    return db.exec(QStringLiteral("UPDATE societe SET ") + AdresseColumns
            + QStringLiteral(" WHERE idSocieteCloud = :idCloud AND login = :login"),
        cloudBindings);
}

// Built at the first call, not at program start. PendingAdresseSetting is defined further down in
// this file, and a plain global object here would be constructed before that string exists.
const PendingCloudEdits& adresseMarks()
{
    static const PendingCloudEdits marks(SQL_tools::PendingAdresseSetting);
    return marks;
}
// Held for a whole sendPendingAdresse, so two sends cannot overlap; otherwise one that read an
// older address could write it to the cloud after the newer one.
QMutex adresseSendMutex;

} // namespace

bool SQL_tools::incrementCloudNbUtil()
{
    return changeCloudNbUtil(this, true);
}

bool SQL_tools::decrementCloudNbUtil()
{
    return changeCloudNbUtil(this, false);
}

// The result tells of the local write alone. A cloud write that fails is logged but does not turn
// it to false, and no mark is set here: markAdressePending has to be called for a later send. With
// idCloud 0, the address stays local.
bool SQL_tools::setSocieteAdresse(const QStringList& values, uint idCloud)
{
    // Checked before the list is indexed by AdresseField below; a longer list is accepted and its
    // extra entries are ignored.
    if (values.size() < AdresseField::Count) {
        qWarning() << "Societe : address with" << values.size() << "fields instead of" << int(AdresseField::Count);
        return false;
    }
    // Latitude and longitude arrive as text in degrees and are stored as whole millionths: 48.5
    // becomes 48500000. The same bindings serve the local and the cloud statement.
    const SqlBindings bindings = {
        { QStringLiteral(":rawAdresseData"), values[AdresseField::RawData] },
        { QStringLiteral(":pays"), values[AdresseField::Pays] },
        { QStringLiteral(":ville"), values[AdresseField::Ville] },
        { QStringLiteral(":code_postal"), values[AdresseField::CodePostal] },
        { QStringLiteral(":adresse"), values[AdresseField::Adresse] },
        { QStringLiteral(":lat"), kvDegreesTextToMicro(values[AdresseField::Lat]) },
        { QStringLiteral(":lon"), kvDegreesTextToMicro(values[AdresseField::Lon]) },
        { QStringLiteral(":idPlace"), values[AdresseField::IdPlace] },
    };
    bool ok = false;
    {
        StatementRunner db(this, StatementRunner::Local, Purpose);
        ok = db.exec(QStringLiteral("UPDATE societe SET ") + AdresseColumns, bindings);
    }
    // The cloud is written only after the local row, so it does not receive an address that this
    // computer failed to keep.
    if (ok && idCloud != 0) {
        const bool sent = writeCloudAdresse(this, bindings, idCloud);
        qDebug() << "idCloudSociete " << idCloud << (sent ? "true" : "false");
    }
    return ok;
}

// Returns 0 for a company without a cloud id, for an empty table and for a failed read; ran tells
// the last one apart.
uint SQL_tools::localSocieteCloudId(bool* ran)
{
    StatementRunner db(this, StatementRunner::Local, Purpose);
    const SqlRows rows = db.select(QStringLiteral("SELECT idCloud FROM societe"), {}, ran);
    return rows.isEmpty() ? 0 : rows.first().value(0).toUInt();
}

const QString SQL_tools::PendingAdresseSetting = QStringLiteral("Cloud/addressToSend");

// Call this after the local address has been written. sendPendingAdresse reads the row once it has
// found a mark, so marking first could let it send the old address and clear the mark.
void SQL_tools::markAdressePending(uint idSocieteCloud)
{
    adresseMarks().mark(idSocieteCloud);
}

void SQL_tools::holdPendingAdresse(bool held)
{
    adresseMarks().hold(held);
}

// Sends the address as the local row holds it now, not a copy kept with the mark, so several edits
// made in the meantime need one send. NotSent leaves the mark for another try, Nothing means there
// was no address to send, and Sent means the cloud write succeeded and the mark was handed to
// clearIfUnchanged.
SQL_tools::PendingSend SQL_tools::sendPendingAdresse()
{
    QMutexLocker sending(&adresseSendMutex);
    bool ran = false;
    const uint idCloud = adresseMarks().markedOwn(this, &ran);
    // Tested before the id: when the check itself did not run, an id of 0 would wrongly be taken
    // for nothing to send.
    if (!ran)
        return PendingSend::NotSent;
    if (idCloud == 0)
        return PendingSend::Nothing;
    // Taken before the row is read. If the address is edited and marked again during the send, the
    // clear at the end names the older serial, so the newer edit can keep its mark.
    const quint64 serial = adresseMarks().serial(idCloud);
    SqlRows rows;
    {
        StatementRunner db(this, StatementRunner::Local, Purpose);
        rows = db.select(QStringLiteral("SELECT rawAdresseData, pays, ville, code_postal, adresse, lat, lon, idPlace "
                                        "FROM societe WHERE idCloud = :idCloud"),
            { { QStringLiteral(":idCloud"), idCloud } }, &ran);
    }
    if (!ran)
        return PendingSend::NotSent;
    // The read worked but no local company carries this cloud id, so there is no address to send
    // and the mark would come up again at each try; it is cleared.
    if (rows.isEmpty()) {
        adresseMarks().clearIfUnchanged(idCloud, serial);
        return PendingSend::Nothing;
    }
    // The positions below follow the column order of the SELECT. The coordinates must not go
    // through kvDegreesTextToMicro again: 48500000 is already in millionths and would be scaled a
    // second time.
    const QSqlRecord& row = rows.first();
    // The stored millionths go as they are.
    const SqlBindings bindings = {
        { QStringLiteral(":rawAdresseData"), row.value(0).toString() },
        { QStringLiteral(":pays"), row.value(1).toString() },
        { QStringLiteral(":ville"), row.value(2).toString() },
        { QStringLiteral(":code_postal"), row.value(3).toString() },
        { QStringLiteral(":adresse"), row.value(4).toString() },
        { QStringLiteral(":lat"), row.value(5).toLongLong() },
        { QStringLiteral(":lon"), row.value(6).toLongLong() },
        { QStringLiteral(":idPlace"), row.value(7).toString() },
    };
    // keptStep() is asked first, so a refused step does not contact the cloud for the write.
    // Either failure returns before the clear, and the address stays pending.
    if (!KvRoadWrites::keptStep() || !writeCloudAdresse(this, bindings, idCloud))
        return PendingSend::NotSent;
    adresseMarks().clearIfUnchanged(idCloud, serial);
    return PendingSend::Sent;
}

// Only builds the message and checks nothing; it fits the Sent result of sendPendingAdresse.
Notice SQL_tools::pendingAdresseSentNotice()
{
    return Notice::information(tr("Adresse envoyée"),
        tr("L'adresse de la société enregistrée sur cet ordinateur pendant que le cloud ne répondait pas lui a été "
           "envoyée."));
}

// Returns the word error when the cloud is not open or the read failed, and a null string when the
// company does not exist. Compare with that word before using the result as an address.
QString SQL_tools::getCloudSocieteMail(uint idSocieteCloud)
{
    StatementRunner db(this, StatementRunner::Cloud, Purpose);
    if (!db.isOpen())
        return QStringLiteral("error");
    bool ran = false;
    const SqlRows rows = db.select(QStringLiteral("SELECT mail FROM societe WHERE idSocieteCloud = :idSociete"),
        { { QStringLiteral(":idSociete"), idSocieteCloud } }, &ran);
    if (!ran)
        return QStringLiteral("error");
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("mail")).toString();
}

// Turns the rows into lists by column name, with one entry per row: a single company named A gives
// the key nom a list holding just A. The keys follow the cloud table, since every column is
// selected. An empty map stands for a closed cloud, a failed read and an unknown company alike.
QMap<QString, QVariantList> SQL_tools::getCloudSociete(uint idCloudSociete)
{
    QMap<QString, QVariantList> columns;
    StatementRunner db(this, StatementRunner::Cloud, Purpose);
    if (!db.isOpen())
        return columns;
    bool ran = false;
    const SqlRows rows = db.select(QStringLiteral("SELECT * FROM societe WHERE idSocieteCloud = :idCloudSociete"),
        { { QStringLiteral(":idCloudSociete"), idCloudSociete } }, &ran);
    if (!ran)
        return columns;
    for (const QSqlRecord& row : rows)
        for (int c = 0; c < row.count(); ++c)
            columns[row.fieldName(c)].append(row.value(c));
    return columns;
}

// Gives the cloud id and the version as text. Anything but exactly one row returns 0 and 0,
// whether the read failed, the login is unknown or several rows carry it.
QStringList SQL_tools::getCloudSocieteByLogin()
{
    StatementRunner db(this, StatementRunner::Cloud, Purpose);
    const SqlRows rows = db.select(QStringLiteral("SELECT idSocieteCloud, version FROM societe WHERE (login = :login)"),
        { { QStringLiteral(":login"), getLogin() } }, nullptr);
    if (rows.size() != 1)
        return { QStringLiteral("0"), QStringLiteral("0") };
    // The version is written with at most six significant digits and no trailing zeros: 1.25 stays
    // 1.25, while 2.0 becomes 2. Compare versions as numbers, not as text.
    return { QString::number(rows.first().value(0).toUInt()),
        QString::number(rows.first().value(1).toDouble(), 'g', 6) };
}
