#pragma once

// Shared by the sources of the case files, contact files and backups only.
//
// The local database server writes and reads these files itself: rows go out
// with SELECT ... INTO OUTFILE, every field encrypted by AES_ENCRYPT under the
// file key text, and come back with LOAD DATA INFILE. A file read back is
// outside input: its lines are first loaded into a temporary table of the
// connection, checked there (line count, field count, decryption, and by the
// callers the spectral block and the version), and only then copied into the
// real table by one INSERT ... SELECT, so a refused file changes nothing.
//
// The server reads and writes only inside its exchange folder (its
// secure_file_priv, a folder of the program's account alone): a file is
// written there and then moved to the place asked for, and a file to read is
// first copied there.

#include "core/privatefiles.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace kvfiles
{

// How a column's value is written: as the UTF-8 text of the value (numbers in
// decimal, dates as the server prints them), or byte for byte.
enum class Travel { Text, Bytes };

// What the decrypted field is turned back into.
enum class Back { Unsigned, Signed, Char, DateTime, Decimal, Binary };

struct Column {
    QString name;
    Travel travel;
    Back back;
};

// The 38 columns of table fiche and the 10 of a contact file, in file order.
const QVector<Column>& ficheColumns();
const QVector<Column>& contactColumns();

// The loaded field (FileLines::field) that holds the named column.
QString fieldOf(const QVector<Column>& columns, const QString& name);

// The session variable that holds the key text on the connection.
extern const QString KeyVariable;

// The session set up for the file statements while it lives: the key text in
// KeyVariable, put there through a bound value so that no statement text
// (which is logged when it fails) ever carries it; and a fixed SQL mode, so
// that the server's text layout (backslash escapes) and its strict reading of
// a line's fields do not depend on how the session was left. Both are put back
// when it goes. Statements refer to KeyVariable.
class FileSession
{
public:
    explicit FileSession(const StatementRunner& db);
    ~FileSession();
    FileSession(const FileSession&) = delete;
    FileSession& operator=(const FileSession&) = delete;
    bool isSet() const { return m_set; }

private:
    const StatementRunner& m_db;
    bool m_set = false;
};

// AES_ENCRYPT of an expression (a column, a placeholder or a constant).
QString encrypted(const QString& expression, Travel travel);
// The encrypted fields of a row of columns, in order; a column named in
// `given` is replaced by the expression given (a placeholder, a constant).
QString encryptedFields(const QVector<Column>& columns, const QVector<QPair<QString, QString>>& given = {});
// The decrypted field (a column of the loaded lines) as `back`.
QString decrypted(const QString& field, Back back);

// The server's exchange folder (ending with "/"), empty with a warning when
// the server names none or cannot be asked.
QString exchangeFolder(const StatementRunner& db);

// Writes the rows of select (a SELECT with no INTO) into a new file at path,
// which must not exist yet (never overwritten: serverError 1086, as the
// server's own refusal), with the mode of access. The folder must exist.
// serverError receives the server's error number on failure.
bool writeFile(const StatementRunner& db, const QString& select, const SqlBindings& bindings, const QString& path,
    KvFileAccess access, int* serverError = nullptr);

// The lines of one file, loaded into the temporary table Table of the
// connection (columns kvLine, numbering the lines from 1 in file order, and
// f1 .. fN, the raw fields). The table goes with this object.
class FileLines
{
public:
    enum Status {
        Loaded, // every line has exactly fieldCount fields, each readable with the key
        LoadFailed, // the server could not read the file, or a line has too few or too many fields
        Unreadable, // a field does not decrypt: another key, or damaged bytes
    };

    // How a line that does not fit is taken: the whole file refused, or the
    // line set aside (damagedLines, longerLines) and the others kept.
    enum class Lines { AllOrNothing, PerLine };

    // db must hold a FileSession.
    FileLines(const StatementRunner& db, const QString& path, int fieldCount, Lines mode = Lines::AllOrNothing);
    ~FileLines();
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;

    Status status() const { return m_status; }
    int lineCount() const { return m_lines; }
    // PerLine only (the status is then Loaded or LoadFailed): the lines with
    // too few fields or a field that does not decrypt, and the lines with more
    // fields than expected (their first fieldCount fields loaded), by kvLine.
    const QVector<uint>& damagedLines() const { return m_damaged; }
    const QVector<uint>& longerLines() const { return m_longer; }

    static const QString Table;
    // "f1" for field 0.
    static QString field(int index);

private:
    bool load(const QString& path);
    bool allReadable();

    const StatementRunner& m_db;
    int m_fieldCount;
    Lines m_mode;
    Status m_status = LoadFailed;
    int m_lines = 0;
    QVector<uint> m_damaged;
    QVector<uint> m_longer;
};

// INSERT INTO table (columns) SELECT expressions FROM FileLines::Table
// [WHERE kvLine IN lines] ORDER BY kvLine: every column decrypted as its
// `back`, except those given in `replaced` (column name -> expression).
QString insertFromLines(
    const QString& table, const QVector<Column>& columns, const QVector<QPair<QString, QString>>& replaced);

// The path as a quoted literal escaped by the connection's driver: the server
// takes no placeholder for a file name.
QString pathLiteral(const QSqlDatabase& db, const QString& path);

// Hands a notice to the window through tools->notice (the window receives it
// on its own thread when this runs on a worker).
void tell(SQL_tools* tools, const Notice& notice);

// Asks the window to open a folder with the desktop's opener.
void openFolder(SQL_tools* tools, const QString& path);

// True when a case of version (read from a file) was made by a newer major
// version than running: its integer part (toward zero) is greater.
bool newerMajorVersion(double version, float running);

// A spectral block as stored (compressed): true when it is whole and every
// row of every plane holds data.
bool spectralBlockSound(const QByteArray& stored);

} // namespace kvfiles
