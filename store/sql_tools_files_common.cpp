// Case files, contact files and backups: what their statements share.

#include "store/sql_tools_files_p.h"

#include "analysis/capture.h"
#include "core/logtext.h"
#include "store/dbsettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace kvfiles
{

// Builds the SQL text and runs the steps that carry table rows to encrypted files and back through
// the database server. For a write, FileSession puts the key in a session variable,
// encryptedFields lists the encrypted columns and writeFile lets the server write a staged file
// that is then moved to its place. For a read, FileLines loads a staged copy into a temporary
// table and insertFromLines decrypts it into the real table. Both ways share one connection: the
// key variable and the temporary table belong to it, so the FileSession must be alive while such
// statements run.
const QString KeyVariable = QStringLiteral("@kv_file_key");
// A temporary table belongs to its connection, and this name is fixed: a second FileLines on the
// same connection would drop the table of the first. One at a time, then.
const QString FileLines::Table = QStringLiteral("kv_file_lines");

// The order here is the order of the fields in a case file, which holds no column names. Moving,
// adding or removing an entry therefore changes the format, and files written before would no
// longer fit. The second member says how a value goes into the encryption, the third what it is
// converted to when read back.
const QVector<Column>& ficheColumns()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const QVector<Column> columns = {
        { QStringLiteral("idFiche"), Travel::Text, Back::Unsigned },
        { QStringLiteral("idCloudFiche"), Travel::Text, Back::Unsigned },
        { QStringLiteral("send"), Travel::Text, Back::Unsigned },
        { QStringLiteral("idUser"), Travel::Text, Back::Unsigned },
        { QStringLiteral("idCloudUser2"), Travel::Text, Back::Unsigned },
        { QStringLiteral("idCloudUser1"), Travel::Text, Back::Unsigned },
        { QStringLiteral("nom_societe1"), Travel::Text, Back::Char },
        { QStringLiteral("nom_societe2"), Travel::Text, Back::Char },
        { QStringLiteral("idCloudSociete"), Travel::Text, Back::Unsigned },
        { QStringLiteral("idCloudSociete2"), Travel::Text, Back::Unsigned },
        { QStringLiteral("date_creation"), Travel::Text, Back::DateTime },
        { QStringLiteral("date_modif"), Travel::Text, Back::DateTime },
        { QStringLiteral("dateDeliver"), Travel::Text, Back::DateTime },
        { QStringLiteral("nom"), Travel::Text, Back::Char },
        { QStringLiteral("prenom"), Travel::Text, Back::Char },
        { QStringLiteral("avancement"), Travel::Text, Back::Unsigned },
        { QStringLiteral("id_dent"), Travel::Text, Back::Unsigned },
        { QStringLiteral("exigence"), Travel::Text, Back::Unsigned },
        { QStringLiteral("exigenceTrans"), Travel::Text, Back::Signed },
        { QStringLiteral("note_commande"), Travel::Text, Back::Char },
        { QStringLiteral("note_realisation"), Travel::Text, Back::Char },
        { QStringLiteral("sexe_age"), Travel::Text, Back::Unsigned },
        { QStringLiteral("listeDents"), Travel::Bytes, Back::Binary },
        { QStringLiteral("typeContour"), Travel::Bytes, Back::Binary },
        { QStringLiteral("typeMoignon"), Travel::Text, Back::Char },
        { QStringLiteral("couleurMoignon"), Travel::Text, Back::Char },
        { QStringLiteral("photo_dent"), Travel::Bytes, Back::Binary },
        { QStringLiteral("photo_prothese"), Travel::Bytes, Back::Binary },
        { QStringLiteral("carte_dent"), Travel::Bytes, Back::Binary },
        { QStringLiteral("matrice_calibration"), Travel::Bytes, Back::Binary },
        { QStringLiteral("contexte1"), Travel::Bytes, Back::Binary },
        { QStringLiteral("contexte2"), Travel::Bytes, Back::Binary },
        { QStringLiteral("contexte3"), Travel::Bytes, Back::Binary },
        { QStringLiteral("contexte4"), Travel::Bytes, Back::Binary },
        { QStringLiteral("typeCommande"), Travel::Bytes, Back::Binary },
        { QStringLiteral("version"), Travel::Text, Back::Decimal },
        { QStringLiteral("VARCHAR1"), Travel::Text, Back::Char },
        { QStringLiteral("isIntensityLambdas"), Travel::Text, Back::Signed },
    };
    return columns;
}

// Ten fields in the fixed order of a contact file, under the same rule as the case columns:
// position alone ties a field to its column. The names are compared with case, so IdUser here and
// idUser of the case list are different names to givenOr and fieldOf.
const QVector<Column>& contactColumns()
{
    static const QVector<Column> columns = {
        { QStringLiteral("IdContact"), Travel::Text, Back::Unsigned },
        { QStringLiteral("IdUser"), Travel::Text, Back::Unsigned },
        { QStringLiteral("contactIdCloud"), Travel::Text, Back::Unsigned },
        { QStringLiteral("contactName"), Travel::Text, Back::Char },
        { QStringLiteral("contactZip"), Travel::Text, Back::Char },
        { QStringLiteral("contactCity"), Travel::Text, Back::Char },
        { QStringLiteral("contactPhone"), Travel::Text, Back::Char },
        { QStringLiteral("email"), Travel::Text, Back::Char },
        { QStringLiteral("contactDateLastUse"), Travel::Text, Back::DateTime },
        { QStringLiteral("adresse"), Travel::Text, Back::Char },
    };
    return columns;
}

namespace
{

// The expression given for column in place of its own value, else own.
QString givenOr(const QVector<QPair<QString, QString>>& given, const QString& column, const QString& own)
{
    // A column without a replacement keeps this value.
    QString expression = own;
    for (const auto& g : given) {
        // The search does not stop at a match: if a column is given twice, the last expression
        // counts.
        if (g.first == column)
            expression = g.second;
    }
    return expression;
}

} // namespace

QString fieldOf(const QVector<Column>& columns, const QString& name)
{
    // Turns a column name into the name of its field in the temporary table. For the case columns,
    // "send" is at index 2 and gives f3; "version" is at index 35 and gives f36.
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).name == name)
            return FileLines::field(i);
    }
    // A wrong name is a programming error. Where assertions are compiled out, the null string
    // below is returned instead.
    Q_ASSERT_X(false, "fieldOf", "unknown column");
    return QString();
}

FileSession::FileSession(const StatementRunner& db)
    : m_db(db)
{
    // One statement saves the old mode, sets the new one and stores the key, so there is no
    // half-made state to undo. The key is bound rather than written into the SQL text. Strict mode
    // makes a value that does not fit its column an error instead of a silently changed value.
    // There is a single variable for the saved mode, so sessions must not be nested on one
    // connection: the inner one would overwrite it.
    m_set = m_db.exec(QStringLiteral("SET @kv_saved_sql_mode = @@SESSION.sql_mode, SESSION sql_mode = "
                                     "'STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION', ")
            + KeyVariable + QStringLiteral(" = :key"),
        { { QStringLiteral(":key"), DbSettings::fileKeyText() } });
}

FileSession::~FileSession()
{
    // Nothing is restored if the setup failed, because the saved mode would then be unset. The
    // mode is given back before its variable is cleared, and the key does not outlive the session
    // on the connection. Callers declare the runner first and the session after it, so this runs
    // while the runner still exists.
    if (m_set)
        m_db.exec(QStringLiteral("SET SESSION sql_mode = @kv_saved_sql_mode, @kv_saved_sql_mode = NULL, ") + KeyVariable
                + QStringLiteral(" = NULL"),
            {});
}

// Text is encrypted in its character form, numbers and dates included, while bytes go in
// untouched. The column nom becomes AES_ENCRYPT(CONVERT(nom USING utf8mb4), @kv_file_key). A NULL
// stays NULL through both functions, so it remains distinct from an empty text in the file.
QString encrypted(const QString& expression, Travel travel)
{
    // utf8mb4: the whole of UTF-8, so that no character is lost on the way;
    // for text within the older three-byte range the bytes are the same.
    const QString value
        = travel == Travel::Text ? QStringLiteral("CONVERT(%1 USING utf8mb4)").arg(expression) : expression;
    return QStringLiteral("AES_ENCRYPT(%1, %2)").arg(value, KeyVariable);
}

// A given expression replaces the column's value but not its position or its way of travelling. A
// placeholder such as :send is thus converted and encrypted just like the column it stands for,
// and the reader can't tell them apart.
QString encryptedFields(const QVector<Column>& columns, const QVector<QPair<QString, QString>>& given)
{
    QStringList fields;
    for (const Column& column : columns)
        fields << encrypted(givenOr(given, column.name, column.name), column.travel);
    return fields.join(QStringLiteral(", "));
}

// The counterpart of encrypted(): decryption yields bytes, and the conversion turns them back into
// a value of the column's kind. The same text serves in a SELECT that checks a field and in the
// INSERT that stores it.
QString decrypted(const QString& field, Back back)
{
    const QString clear = QStringLiteral("AES_DECRYPT(%1, %2)").arg(field, KeyVariable);
    switch (back) {
    case Back::Unsigned:
        return QStringLiteral("CONVERT(%1, UNSIGNED INTEGER)").arg(clear);
    case Back::Signed:
        return QStringLiteral("CONVERT(%1, SIGNED INTEGER)").arg(clear);
    case Back::Char:
        return QStringLiteral("CONVERT(%1 USING utf8mb4)").arg(clear);
    case Back::DateTime:
        return QStringLiteral("CONVERT(%1, DATETIME)").arg(clear);
    case Back::Decimal:
        // Five digits before the point and five after it; further decimals are rounded.
        return QStringLiteral("CONVERT(%1, DECIMAL(10,5))").arg(clear);
    // Binary values are used as decrypted; a character conversion could alter their bytes.
    case Back::Binary:
        break;
    }
    return clear;
}

// INTO OUTFILE and LOAD DATA accept a file name only as a literal in the statement, not as a bound
// value, so the path has to be quoted here.
QString pathLiteral(const QSqlDatabase& db, const QString& path)
{
    // As bytes: the driver escapes them with the client library's own
    // function, which follows the session's quoting rules.
    QSqlField field(QString(), QVariant::ByteArray);
    field.setValue(path.toUtf8());
    return db.driver()->formatValue(field);
}

namespace
{

// The server refuses to write over an existing file with this error.
constexpr int FileExistsError = 1086;

// Atomic, because statements may run in several threads at once and each needs a number of its
// own.
std::atomic<quint64> exchangeNames { 0 };

// A name of the exchange folder that no other statement of this program uses.
QString exchangeName(const QString& folder, const char* kind)
{
    // Gives for instance kv-out-4120-7-1700000000000.tmp. The process id separates running
    // programs, the counter separates the calls within one, and the time separates a name from a
    // file left behind by an earlier process with the same id.
    return folder
        + QStringLiteral("kv-%1-%2-%3-%4.tmp")
              .arg(QLatin1String(kind))
              .arg(QCoreApplication::applicationPid())
              .arg(++exchangeNames)
              .arg(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

QString exchangeFolder(const StatementRunner& db)
{
    bool ran = false;
    const SqlRows rows = db.select(QStringLiteral("SELECT @@GLOBAL.secure_file_priv"), {}, &ran);
    // A failed query, a NULL (the server allows no file statements) and an empty setting (no
    // folder is prescribed) all end as an empty string, and the callers give up on it.
    const QString folder = ran && !rows.isEmpty() ? rows.first().value(0).toString() : QString();
    if (folder.isEmpty()) {
        qWarning() << "-> db : the local server names no exchange folder for its files";
        return QString();
    }
    // The result ends in a slash, since exchangeName appends the file name directly.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool writeFile(const StatementRunner& db, const QString& select, const SqlBindings& bindings, const QString& path,
    KvFileAccess access, int* serverError)
{
    // The caller's number is reset first, so that a failure which sets no code, such as a closed
    // connection, leaves 0 and not an old value. A null pointer means that the caller does not
    // want it.
    if (serverError)
        *serverError = 0;
    if (!db.isOpen())
        return false;
    const QFileInfo target(path);
    // exists() follows links and is false for a link whose target is gone, hence the second test.
    if (target.exists() || target.isSymLink()) {
        qWarning().noquote() << "-> db : file" << logExcerpt(path, MaxLoggedTextChars) << "already exists, not written";
        // The server never sees the final path, so its own code for this case is reported on its
        // behalf; callers need to test a single number.
        if (serverError)
            *serverError = FileExistsError;
        return false;
    }
    const QString folder = exchangeFolder(db);
    if (folder.isEmpty())
        return false;
    const QString staged = exchangeName(folder, "out");
    QSqlQuery query(db.database());
    // INTO OUTFILE is appended to the select as it stands, so the select must end where that
    // clause may follow, for instance after its ORDER BY.
    const bool ok = SQL_tools::execPrepared(
        query, select + QStringLiteral(" INTO OUTFILE ") + pathLiteral(db.database(), staged), bindings);
    if (!ok) {
        if (serverError)
            *serverError = query.lastError().nativeErrorCode().toInt();
        // A statement that fails midway can leave a part of its file behind.
        QFile::remove(staged);
        return false;
    }
    QString error;
    if (!kvMoveToNewFile(staged, path, access, &error)) {
        qWarning().noquote() << "-> db : file" << logExcerpt(path, MaxLoggedTextChars) << "not written:" << error;
        // Another program may have created the target since the first test; this is then reported
        // like a file found at the start.
        if (serverError && QFileInfo(path).exists())
            *serverError = FileExistsError;
        QFile::remove(staged);
        return false;
    }
    return true;
}

FileLines::FileLines(const StatementRunner& db, const QString& path, int fieldCount, Lines mode)
    : m_db(db)
    , m_fieldCount(fieldCount)
    , m_mode(mode)
{
    // Decryption is tried on a loaded table only, and needs the key variable already set by a
    // FileSession on this connection. Callers must look at the status before using the lines.
    if (!load(path))
        m_status = LoadFailed;
    else
        m_status = allReadable() ? Loaded : Unreadable;
}

FileLines::~FileLines()
{
    // The table would otherwise last as long as the connection. IF EXISTS covers a load that
    // failed before creating it.
    if (m_db.isOpen())
        m_db.exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + Table, {});
}

QString FileLines::field(int index)
{
    return QStringLiteral("f%1").arg(index + 1);
}

bool FileLines::load(const QString& path)
{
    if (!m_db.isOpen())
        return false;
    QStringList fields;
    QStringList definitions;
    for (int i = 0; i < m_fieldCount; ++i) {
        fields << field(i);
        // Binary columns take the encrypted bytes without any character conversion, and NULL must
        // stay possible for columns that were NULL when written.
        definitions << field(i) + QStringLiteral(" LONGBLOB NULL");
    }
    // A table left on the connection would make CREATE fail, so it goes first. kvLine is not among
    // the loaded fields: the server counts it up from 1, which lets the row numbers in its
    // warnings be compared with it.
    if (!m_db.exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + Table, {})
        || !m_db.exec(QStringLiteral("CREATE TEMPORARY TABLE ") + Table
                + QStringLiteral(" (kvLine INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, ")
                + definitions.join(QStringLiteral(", ")) + QStringLiteral(")"),
            {}))
        return false;

    // Every line that does not fit is told apart by its own warning.
    if (m_mode == Lines::PerLine && !m_db.exec(QStringLiteral("SET SESSION max_error_count = 65535"), {}))
        return false;

    // The server reads only its exchange folder: the file goes through a copy there.
    const QString folder = exchangeFolder(m_db);
    if (folder.isEmpty())
        return false;
    const QString staged = exchangeName(folder, "in");
    QString error;
    if (!kvCopyToNewFile(path, staged, KvFileAccess::Private, &error)) {
        qWarning().noquote() << "-> db : file" << logExcerpt(path, MaxLoggedTextChars) << "not read:" << error;
        return false;
    }
    // From here on the copy is deleted on whichever return is taken.
    struct Staged {
        QString path;
        ~Staged() { QFile::remove(path); }
    } const removeStaged { staged };

    // Not prepared: the server does not take LOAD DATA as a prepared statement.
    QSqlQuery query(m_db.database());
    // In strict mode a line that does not fit ends the load, unless IGNORE
    // turns it into a warning.
    const QString load = QStringLiteral("LOAD DATA INFILE ") + pathLiteral(m_db.database(), staged)
        + (m_mode == Lines::PerLine ? QStringLiteral(" IGNORE") : QString()) + QStringLiteral(" INTO TABLE ") + Table
        + QStringLiteral(" CHARACTER SET binary (") + fields.join(QStringLiteral(", ")) + QStringLiteral(")");
    if (!query.exec(load)) {
        SQL_tools::logQueryError(query);
        return false;
    }
    // The table was empty: every row the load affected is a line of the file.
    const int loaded = query.numRowsAffected();
    // Outside strict mode a line with a missing or an extra field only warns.
    QSqlQuery warnings(m_db.database());
    // Must directly follow the load on the same connection: the next ordinary statement would
    // replace the list of warnings.
    if (!warnings.exec(QStringLiteral("SHOW WARNINGS"))) {
        SQL_tools::logQueryError(warnings);
        return false;
    }
    if (m_mode == Lines::AllOrNothing) {
        // One warning is enough to refuse the whole file in this mode; the first one goes to the
        // log.
        if (warnings.next()) {
            qWarning().noquote() << "-> db : file" << logExcerpt(path, MaxLoggedTextChars)
                                 << "not read:" << logExcerpt(warnings.value(2).toString(), MaxLoggedTextChars);
            return false;
        }
        m_lines = loaded;
        return true;
    }

    // Warning 1262: a line with more fields than expected; any other warning
    // about a row (1261, too few fields): a damaged line.
    static const QRegularExpression row(QStringLiteral("\\brow (\\d+)\\b"), QRegularExpression::CaseInsensitiveOption);
    // Counts the warnings received, to be compared below with the number the server raised.
    int told = 0;
    while (warnings.next()) {
        ++told;
        const QRegularExpressionMatch match = row.match(warnings.value(2).toString());
        // A message starting with "Row 12" gives 12. Without a row number the line is 0, which no
        // line has.
        const uint line = match.hasMatch() ? match.captured(1).toUInt() : 0;
        // A warning that can't be tied to a loaded line leaves it unknown which line is damaged,
        // so the file is refused.
        if (line == 0 || line > uint(loaded)) {
            qWarning().noquote() << "-> db : file" << logExcerpt(path, MaxLoggedTextChars)
                                 << "not read:" << logExcerpt(warnings.value(2).toString(), MaxLoggedTextChars);
            return false;
        }
        QVector<uint>& lines = warnings.value(1).toInt() == 1262 ? m_longer : m_damaged;
        // A line may raise several warnings but is listed once.
        if (!lines.contains(line))
            lines << line;
    }
    QSqlQuery count(m_db.database());
    // The server counts warnings beyond those it keeps. With 70000 raised and 65535 kept, the
    // numbers differ and some damaged lines would go unnamed, so the file is refused.
    if (!count.exec(QStringLiteral("SHOW COUNT(*) WARNINGS")) || !count.next() || count.value(0).toInt() != told) {
        qWarning().noquote() << "-> db : file" << logExcerpt(path, MaxLoggedTextChars)
                             << "not read: too many damaged lines";
        return false;
    }
    m_lines = loaded;
    return true;
}

bool FileLines::allReadable()
{
    if (m_lines == 0)
        return true;
    // A field written by the server is never empty, so one that does not
    // decrypt was written under another key or has been damaged.
    QStringList unreadable;
    // A NULL field is valid and passes. What counts as unreadable is a field that holds bytes and
    // yet decrypts to NULL.
    for (int i = 0; i < m_fieldCount; ++i)
        unreadable << QStringLiteral("(%1 IS NOT NULL AND AES_DECRYPT(%1, %2) IS NULL)").arg(field(i), KeyVariable);
    const bool perLine = m_mode == Lines::PerLine;
    bool ran = false;
    // Per line, all bad lines are needed; otherwise the first one settles the matter and LIMIT 1
    // spares the rest.
    const SqlRows rows = m_db.select(QStringLiteral("SELECT kvLine FROM ") + Table + QStringLiteral(" WHERE ")
            + unreadable.join(QStringLiteral(" OR ")) + QStringLiteral(" ORDER BY kvLine")
            + (perLine ? QString() : QStringLiteral(" LIMIT 1")),
        {}, &ran);
    if (!ran)
        return false;
    if (perLine) {
        for (const QSqlRecord& r : rows) {
            const uint line = r.value(0).toUInt();
            // Damage outweighs extra fields: a line that does not decrypt leaves the list of
            // longer lines, so it is not in both.
            m_longer.removeOne(line);
            if (!m_damaged.contains(line))
                m_damaged << line;
        }
        // Lines from the warnings came first and those that do not decrypt were added behind them:
        // 5 followed by 2 becomes 2, 5.
        std::sort(m_damaged.begin(), m_damaged.end());
        if (!m_damaged.isEmpty())
            qWarning() << "-> db :" << m_damaged.size() << "line(s) of the file do not fit or do not decrypt";
        // Damaged lines do not make the file unreadable in this mode; they are kept in the lists.
        return true;
    }
    if (!rows.isEmpty()) {
        qWarning() << "-> db : line" << rows.first().value(0).toUInt()
                   << "of the file does not decrypt with the file key text";
        return false;
    }
    return true;
}

QString insertFromLines(
    const QString& table, const QVector<Column>& columns, const QVector<QPair<QString, QString>>& replaced)
{
    QStringList names;
    QStringList values;
    for (int i = 0; i < columns.size(); ++i) {
        const Column& column = columns.at(i);
        names << column.name;
        // Column i is read from field i, so columns must be the list whose size the FileLines was
        // given. A replacement is used as it is, without decryption, and the caller binds its
        // placeholders.
        values << givenOr(replaced, column.name, decrypted(FileLines::field(i), column.back));
    }
    // Inserting in line order lets automatically numbered keys follow the order of the file.
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 ORDER BY kvLine")
        .arg(table, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), FileLines::Table);
}

void tell(SQL_tools* tools, const Notice& notice)
{
    // Needed for the notice to pass through a queued connection to another thread; registering
    // again does no harm.
    qRegisterMetaType<Notice>();
    emit tools->notice(notice);
}

void openFolder(SQL_tools* tools, const QString& path)
{
    emit tools->openUrlRequested(QUrl::fromLocalFile(path));
}

bool newerMajorVersion(double version, float running)
{
    // Only the whole part counts: 4.0 is newer than 3.9, but 3.9 is not newer than 3.1.
    return std::trunc(version) > std::trunc(double(running));
}

bool spectralBlockSound(const QByteArray& stored)
{
    QByteArray carte;
    // The lambdas are checked only if the block could be uncompressed, and on a local copy, so the
    // stored bytes stay as they are.
    return uncompressCarteDent(stored, &carte) && checkLambdas(&carte);
}

} // namespace kvfiles
