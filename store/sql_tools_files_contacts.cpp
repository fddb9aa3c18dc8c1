// SQL_tools: a user's laboratory list saved to and restored from a contact file.

#include "core/logtext.h"
#include "store/exportnames.h"
#include "store/sql_tools_files_p.h"

#include <QDebug>
#include <QDir>

using namespace kvfiles;

// Writes one user's contacts to an encrypted file and reads such a file back for a user who has
// none. Both directions use contactColumns(), which fixes the field order, and run within a
// FileSession that holds the key. Restoring checks the table first, then the file, and inserts all
// lines with one statement.
bool SQL_tools::saveUtilisateurContacts(QString baseDir, uint idUser, QString nom, QString prenom)
{
    const QString name = kvCleanExportName(prenom + QLatin1Char(' ') + nom, tr("Utilisateur inconnu"));
    // baseDir must already end in a slash.
    const QString folder = baseDir + QStringLiteral("Contacts/");
    // Not fatal here: without the folder, writeFile fails and reports it.
    if (!kvMakePrivatePath(folder))
        qWarning().noquote() << "Contacts : cannot create" << logExcerpt(folder, MaxLoggedTextChars);
    const QString path
        = kvFreePath(folder + name + QLatin1Char(' ') + kvExportDateText(), QStringLiteral("_save.contacts-NORVA"));

    StatementRunner db(this, StatementRunner::Local, QStringLiteral("contacts-file-%1").arg(idUser));
    const FileSession session(db);
    if (!session.isSet())
        return false;
    // A user without contacts still gets a file, an empty one, which the restore accepts.
    return writeFile(db,
        QStringLiteral("SELECT ") + encryptedFields(contactColumns())
            + QStringLiteral(" FROM contact WHERE IdUser = :idUtilisateur ORDER BY IdContact"),
        { { QStringLiteral(":idUtilisateur"), idUser } }, path, KvFileAccess::Private);
}

int SQL_tools::restoreUtilisateurContacts(QString path, uint idUser)
{
    StatementRunner db(this, StatementRunner::Local, QStringLiteral("contacts-file-%1").arg(idUser));
    bool ran = false;
    const SqlRows count = db.select(QStringLiteral("SELECT COUNT(IdContact) FROM contact WHERE IdUser = :idUser"),
        { { QStringLiteral(":idUser"), idUser } }, &ran);
    if (!ran || count.isEmpty())
        return ContactsRestoreFailed;
    // A single existing contact stops the restore before the file is touched; lists are never
    // merged.
    if (count.first().value(0).toULongLong() != 0) {
        qDebug() << "Some contacts already exists for user" << idUser << ": aborting";
        return ContactsAlreadyThere;
    }

    const FileSession session(db);
    if (!session.isSet())
        return ContactsRestoreFailed;
    // Declared after the session, so destroyed before it: the table goes first, then the key.
    const FileLines lines(db, path, contactColumns().size());
    if (lines.status() != FileLines::Loaded) {
        qWarning().noquote() << "Contacts : file not restored:" << logExcerpt(path, MaxLoggedTextChars);
        return ContactsRestoreFailed;
    }
    // An empty list is a success with nothing to insert.
    if (lines.lineCount() == 0)
        return ContactsRestored;
    // The file's own keys are dropped: the contacts get new ones, and belong to the restoring user.
    const bool ok = db.exec(insertFromLines(QStringLiteral("contact"), contactColumns(),
                                { { QStringLiteral("IdContact"), QStringLiteral("NULL") },
                                    { QStringLiteral("IdUser"), QStringLiteral(":idUser") } }),
        { { QStringLiteral(":idUser"), idUser } });
    return ok ? ContactsRestored : ContactsRestoreFailed;
}
