// SQL_tools: backups of the cases that live only on this installation, with
// the users' archive folders, and their restore.

#include "core/constants.h"
#include "core/logtext.h"
#include "store/dbsettings.h"
#include "store/exportnames.h"
#include "store/sql_tools_files_p.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

using namespace kvfiles;

namespace
{

// A user's local-only cases, in preparation or validated without the cloud.
const char* const BackupCases
    = "FROM fiche WHERE idUser = :idUtilisateur AND idCloudFiche = 0 AND (avancement = 0 OR avancement = 4)";

// The backup's lines. The version travels as 0.00000 when the case has none.
QString backupSelect()
{
    return QStringLiteral("SELECT ")
        + encryptedFields(
            ficheColumns(), { { QStringLiteral("version"), QStringLiteral("IF(version IS NULL, 0.00000, version)") } })
        + QLatin1Char(' ') + QLatin1String(BackupCases) + QStringLiteral(" ORDER BY idFiche");
}

// How many cases a backup of the user holds; -1 when the count fails.
int backupCaseCount(const StatementRunner& db, uint idUser)
{
    bool ran = false;
    const SqlRows rows = db.select(QStringLiteral("SELECT COUNT(*) ") + QLatin1String(BackupCases),
        { { QStringLiteral(":idUtilisateur"), idUser } }, &ran);
    return ran && !rows.isEmpty() ? rows.first().value(0).toInt() : -1;
}

const QDir::Filters EveryEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// Whether a folder holds anything but empty folders: an archive (the order
// PDFs of archived cases, whose rows are gone) or its copy in a backup.
bool holdsFiles(const QString& folder)
{
    QDirIterator it(folder, EveryEntry, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isDir() || it.fileInfo().isSymLink())
            return true;
    }
    return false;
}

bool hasArchive(uint idCloudUser)
{
    return holdsFiles(kvUserArchiveFolder(idCloudUser));
}

// Where a backup keeps its archive copy: "old/" beside its case file.
QString archiveCopyOf(const QString& backupFile)
{
    return QFileInfo(backupFile).absolutePath() + QStringLiteral("/old/");
}

bool copyArchive(uint idCloudUser, const QString& to)
{
    const bool copied = SQL_tools::copyDirectory(kvUserArchiveFolder(idCloudUser) + QLatin1Char('/'), to);
    qDebug().noquote() << "Archive copy : " << (copied ? "true" : "false");
    return copied;
}

// A user with something to save, and what became of it.
struct UserSave {
    QString person; // as the report names him
    int cases = 0;
    bool archive = false;
};

void noteSave(BackupReport& report, const UserSave& user, bool written, bool archiveCopied)
{
    if (!written) {
        report.usersMissed << user.person;
        return;
    }
    report.users << user.person;
    report.cases += user.cases;
    if (user.archive)
        (archiveCopied ? report.archives : report.archivesMissed) << user.person;
}

} // namespace

bool SQL_tools::copyDirectory(QString from, QString to)
{
    const QFileInfo source(from);
    if (source.isDir()) {
        if (!QDir().mkpath(to))
            return false;
        const QDir in(from);
        const QDir out(to);
        // One entry that cannot be copied does not keep the others out of a
        // backup: the walk goes on and the result tells that something failed.
        bool whole = true;
        for (const QString& entry : in.entryList(EveryEntry, QDir::Unsorted))
            whole = copyDirectory(in.filePath(entry), out.filePath(entry)) && whole;
        return whole;
    }
    // An existing file is never overwritten.
    if (QFileInfo::exists(to))
        return true;
    return QFile::copy(from, to);
}

bool SQL_tools::saveUtilisateurFiches(
    QString dir, uint idUser, uint idCloudUser, QString nom, QString prenom, BackupReport* report)
{
    BackupReport unused;
    BackupReport& done = report ? *report : unused;
    done = BackupReport();
    StatementRunner db(this, StatementRunner::Local, QStringLiteral("save-%1").arg(idUser));
    UserSave user { prenom + QLatin1Char(' ') + nom, backupCaseCount(db, idUser), hasArchive(idCloudUser) };
    if (user.cases < 0) {
        qWarning() << "Save : cases not counted";
        done.usersMissed << user.person;
        return false;
    }
    // A backup without a case or an archive could never restore anything: none is written.
    if (user.cases == 0 && !user.archive) {
        qWarning() << "Save : no case and no archive to save, nothing written";
        done.nothingToSave = true;
        return false;
    }

    const QString name = kvCleanExportName(prenom + QLatin1Char(' ') + nom, tr("Utilisateur inconnu"));
    const QString saveDir
        = kvFreePath(dir + QStringLiteral("SavesUnit/") + name + QLatin1Char(' ') + kvExportDateText(), QString())
        + QLatin1Char('/');
    // A backup is the program's own: its folders and file are the account's alone.
    if (!kvMakePrivatePath(saveDir + QStringLiteral("old/")))
        qWarning().noquote() << "Save : cannot create" << logExcerpt(saveDir, MaxLoggedTextChars);
    const bool copied = user.archive && copyArchive(idCloudUser, saveDir + QStringLiteral("old/"));

    // A user with an archive alone gets an empty case file: the restore finds
    // the archive copy beside it.
    const FileSession session(db);
    const bool written = session.isSet()
        && writeFile(db, backupSelect(), { { QStringLiteral(":idUtilisateur"), idUser } },
            saveDir + QStringLiteral("save.user-NORVA"), KvFileAccess::Private);
    noteSave(done, user, written, copied);
    return written;
}

bool SQL_tools::saveAllUtilisateursFiches(QString dir, BackupReport* report)
{
    BackupReport unused;
    BackupReport& done = report ? *report : unused;
    done = BackupReport();
    bool result = true;
    QString saveRoot;
    {
        StatementRunner db(this, StatementRunner::Local, QStringLiteral("save-all"));
        bool ran = false;
        const SqlRows users = db.select(
            QStringLiteral("SELECT nom, prenom, idUtilisateur, idCloud FROM utilisateur ORDER BY idUtilisateur"), {},
            &ran);
        if (!ran)
            return false;
        // Every user who has cases or an archive to save gets a file and its
        // archive copy; the others nothing, since such a file could never be
        // restored.
        QVector<QPair<QSqlRecord, UserSave>> toSave;
        for (const QSqlRecord& user : users) {
            const UserSave save { user.value(1).toString() + QLatin1Char(' ') + user.value(0).toString(),
                backupCaseCount(db, user.value(2).toUInt()), hasArchive(user.value(3).toUInt()) };
            if (save.cases < 0)
                return false;
            if (save.cases > 0 || save.archive)
                toSave.append({ user, save });
        }
        if (toSave.isEmpty()) {
            qWarning() << "Save : no case and no archive to save, nothing written";
            done.nothingToSave = true;
            return false;
        }
        saveRoot
            = kvFreePath(dir + QStringLiteral("Saves/Complete/") + kvExportDateText(), QString()) + QLatin1Char('/');
        if (!kvMakePrivatePath(saveRoot))
            qWarning().noquote() << "Save : cannot create" << logExcerpt(saveRoot, MaxLoggedTextChars);
        const FileSession session(db);
        if (!session.isSet())
            return false;
        for (const auto& entry : qAsConst(toSave)) {
            const QSqlRecord& user = entry.first;
            const QString name = kvCleanExportName(
                user.value(0).toString() + QLatin1Char(' ') + user.value(1).toString(), tr("Utilisateur inconnu"));
            // Two users may clean to the same name: each keeps a folder of his own.
            const QString userDir = kvFreePath(saveRoot + name, QString());
            kvMakePrivatePath(userDir + QStringLiteral("/old/"));
            const bool copied
                = entry.second.archive && copyArchive(user.value(3).toUInt(), userDir + QStringLiteral("/old/"));
            const QString file
                = userDir + QLatin1Char('/') + QFileInfo(userDir).fileName() + QStringLiteral(".user-NORVA");
            const bool written = writeFile(db, backupSelect(),
                { { QStringLiteral(":idUtilisateur"), user.value(2).toUInt() } }, file, KvFileAccess::Private);
            noteSave(done, entry.second, written, copied);
            result = result && written;
        }
    }
    // The folder is shown only when everything is in it.
    if (result && !done.leftOut())
        openFolder(this, saveRoot);
    return result;
}

int SQL_tools::restoreUtilisateurFiches(
    QString path, uint idUser, uint idCloudUser, uint idCloudSociete, RestoreReport* report)
{
    RestoreReport unused;
    RestoreReport& done = report ? *report : unused;
    done = RestoreReport();
    auto refused = [this, &path](const QString& why) {
        qWarning().noquote() << "Restore :" << logExcerpt(path, MaxLoggedTextChars) << "not restored";
        tell(this, Notice::error(tr("Restauration impossible"), why));
        return -1;
    };
    auto failed
        = [&refused] { return refused(tr("Impossible de restaurer la sauvegarde : le fichier n'a pas pu être lu.")); };

    int newer = 0;
    {
        StatementRunner db(this, StatementRunner::Local, QStringLiteral("restore-%1").arg(idUser));
        const FileSession session(db);
        if (!session.isSet())
            return failed();
        const FileLines lines(db, path, ficheColumns().size(), FileLines::Lines::PerLine);
        if (lines.status() != FileLines::Loaded)
            return failed();
        // Every line longer than this version writes, and readable: a file of a newer version.
        if (lines.lineCount() > 0 && lines.longerLines().size() == lines.lineCount())
            return refused(
                tr("Impossible de restaurer la sauvegarde. Il se peut que la sauvegarde ait été effectuée avec une "
                   "version du logiciel supérieure à la votre. Mettre à jour le logiciel pourrait résoudre ce "
                   "problème."));

        // Lines that do not fit or do not decrypt, of a newer major version or with
        // a damaged spectral block stay out; the others go in together.
        QVector<uint> dropped = lines.damagedLines() + lines.longerLines();
        int damaged = dropped.size();
        const QString versionField = fieldOf(ficheColumns(), QStringLiteral("version"));
        const QString carteField = fieldOf(ficheColumns(), QStringLiteral("carte_dent"));
        bool ran = false;
        const SqlRows versions = db.select(QStringLiteral("SELECT kvLine, %1 FROM %2 ORDER BY kvLine")
                                               .arg(decrypted(versionField, Back::Decimal), FileLines::Table),
            {}, &ran);
        if (!ran)
            return failed();
        for (const QSqlRecord& line : versions) {
            const uint number = line.value(0).toUInt();
            if (dropped.contains(number))
                continue;
            if (newerMajorVersion(line.value(1).toDouble(), KelvoranteVersion)) {
                ++newer;
                dropped << number;
                continue;
            }
            // One block at a time: a backup may hold many cases.
            const SqlRows block = db.select(QStringLiteral("SELECT %1 FROM %2 WHERE kvLine = :line")
                                                .arg(decrypted(carteField, Back::Binary), FileLines::Table),
                { { QStringLiteral(":line"), number } }, &ran);
            if (!ran || block.isEmpty())
                return failed();
            if (!spectralBlockSound(block.first().value(0).toByteArray())) {
                qWarning().noquote() << "Deleting corrupted fiche"
                                     << "(line" << number << "of" << logExcerpt(path, MaxLoggedTextChars) << ")";
                addCloudLog(0, QStringLiteral("dataCorruption"),
                    QStringLiteral("Lambda data truncated on restoreDBUser."),
                    QStringLiteral("loginSociete:%1").arg(getLogin()).toUtf8());
                ++damaged;
                dropped << number;
            }
        }
        // An empty file with an archive copy beside it is the backup of a user
        // who had an archive alone: the archive is restored. Otherwise nothing
        // of the file could be read, or it holds no case at all: it is damaged,
        // not partly restorable, and nothing of it is restored.
        const bool archiveAlone = lines.lineCount() == 0 && holdsFiles(archiveCopyOf(path));
        if (damaged == lines.lineCount() && !archiveAlone)
            return refused(tr("Impossible de restaurer la sauvegarde : le fichier est endommagé, aucune fiche n'a "
                              "pu être lue."));
        for (const uint number : qAsConst(dropped)) {
            if (!db.exec(QStringLiteral("DELETE FROM %1 WHERE kvLine = :line").arg(FileLines::Table),
                    { { QStringLiteral(":line"), number } }))
                return failed();
        }
        if (!db.exec(insertFromLines(QStringLiteral("fiche"), ficheColumns(),
                         { { QStringLiteral("idFiche"), QStringLiteral("NULL") },
                             { QStringLiteral("idUser"), QStringLiteral(":idUser") },
                             { QStringLiteral("idCloudUser1"), QStringLiteral(":idCloudUtilisateur") },
                             { QStringLiteral("idCloudSociete"), QStringLiteral(":idCloudSociete") },
                             { QStringLiteral("nom_societe2"), QStringLiteral("''") },
                             { QStringLiteral("idCloudSociete2"), QStringLiteral("0") } }),
                { { QStringLiteral(":idUser"), idUser }, { QStringLiteral(":idCloudUtilisateur"), idCloudUser },
                    { QStringLiteral(":idCloudSociete"), idCloudSociete } }))
            return failed();
        done.cases = lines.lineCount() - dropped.size();
        done.newer = newer;
        done.unreadable = damaged;
    }

    // The archive copy saved beside the file goes back into the user's archive folder.
    const QString copy = archiveCopyOf(path);
    if (!QFileInfo(copy).isDir()) {
        qDebug().noquote() << "Restore Archives from save : no archive copy beside"
                           << logExcerpt(path, MaxLoggedTextChars);
        return newer;
    }
    QString target = kvUserArchiveFolder(idCloudUser);
    if (!QFileInfo::exists(target)) {
        qDebug().noquote() << logExcerpt(target, MaxLoggedTextChars) << "does not exist ";
        QDir().mkpath(target);
    }
    const QDir copyDir(copy);
    if (copyDir.entryList(EveryEntry).isEmpty())
        return newer;
    // Loose files (no month folders) are kept apart from the archive tree.
    if (copyDir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        target += QStringLiteral("/old");
    const bool copied = copyDirectory(copy, target);
    qDebug().noquote() << "Restore Archives from save : " << (copied ? "true" : "false");
    done.archive = copied ? RestoreReport::Archive::Restored : RestoreReport::Archive::NotWhole;
    done.archiveCopy = QDir::cleanPath(copy);
    return newer;
}

bool SQL_tools::restoreDatabaseFromSqlFile(QString sqlFile)
{
    qDebug() << "Restauration de données par ficher texte";
    QProcess client;
    // The password reaches the client through its environment, which only
    // this account can read; the command line is visible to every local user.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), DbSettings::localPassword());
    client.setProcessEnvironment(env);
    // The file goes in as the client's standard input: no shell in between.
    client.setStandardInputFile(sqlFile);
    // Through the server's socket only, like every connection of the program.
    const QString socket = DbSettings::localSocket();
    if (!DbSettings::socketPathFits(socket)) {
        qWarning().noquote() << "Restore from SQL file : the local server's socket path is too long:"
                             << logExcerpt(socket, MaxLoggedTextChars);
    } else {
        client.start(DocumentsBaseDir() + QStringLiteral("BDD/bin/mysql"),
            { QStringLiteral("--user=") + DbSettings::LocalUser, QStringLiteral("--protocol=socket"),
                QStringLiteral("--socket=") + socket, DbSettings::LocalSchema });
        if (!client.waitForStarted(-1))
            qWarning().noquote() << "Restore from SQL file : client not started:"
                                 << logExcerpt(client.errorString(), MaxLoggedTextChars);
        else
            client.waitForFinished(-1);
    }
    const QByteArray errors = client.readAllStandardError();
    if (!errors.isEmpty())
        qWarning().noquote() << "Restore from SQL file :"
                             << logExcerpt(QString::fromLocal8Bit(errors).trimmed(), MaxLoggedTextChars);

    StatementRunner db(this, StatementRunner::Local, QStringLiteral("restore-sql"));
    return db.exec(QStringLiteral("UPDATE societe SET idCloud=0, login=''"), {});
}
