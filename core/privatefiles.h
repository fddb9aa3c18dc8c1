#pragma once

#include <QByteArray>
#include <QString>

// Files and folders that the program keeps for itself (the data folder, the
// database folder, the log, the phone photos, the backups) are its account's
// alone: folders 0700, files 0600. What the person places somewhere of his
// choosing (exported case files, PDFs) follows the process's umask.

// Creates path and any missing parent, each folder made here 0700; folders
// that already exist keep their mode. True when path is a folder afterwards.
bool kvMakePrivatePath(const QString& path);

// Sets an existing folder to 0700 or an existing file to 0600. True on success.
bool kvMakeOwnerOnly(const QString& path);

// The process's file-creation mask (read without changing it).
int kvCurrentUmask();

// How a new file is created: for the program alone (0600), or as the person's
// own files are (0666 less the umask).
enum class KvFileAccess { Private, UserPlaced };

// The mode that access gives a new file.
int kvNewFileMode(KvFileAccess access);

// Copies the file from into a new file to (which must not exist yet: never
// overwritten) with the mode of access; a partly written copy is removed.
// error receives a short reason on failure ("file exists" when to exists).
bool kvCopyToNewFile(const QString& from, const QString& to, KvFileAccess access, QString* error = nullptr);

// The same, and from goes: linked when both lie on one file system, else
// copied and removed. from must be a file of the program's own (its mode
// changes).
bool kvMoveToNewFile(const QString& from, const QString& to, KvFileAccess access, QString* error = nullptr);

// Renames from to to with rename(2): what stands at to, a link included, is
// replaced, never written through. why receives a short reason on failure.
bool kvRenameOver(const QString& from, const QString& to, QString* why = nullptr);

// The same, refused when anything stands at to, a link to nothing included
// ("file exists"): renameat2 with RENAME_NOREPLACE, or on a file system
// without it a hard link made and from removed.
bool kvRenameToFreeName(const QString& from, const QString& to, QString* why = nullptr);

// A file that holds a secret (the settings, a key): the account's alone
// (0600) whatever the umask. One that does not exist yet is made empty so,
// its folder made 0700 when missing, so that its first write keeps that mode
// (the settings' writes keep the mode of the file they replace); one found
// open to others is closed. A link or another account's file is left. True
// when path is then a regular file of this account, owner-only.
bool kvKeepSecretFile(const QString& path);

// Removes path only when it is a regular file of this account, never through
// a link: a link is left, and so is what it points at. True when removed.
bool kvRemoveOwnFile(const QString& path);

// Why a file of the program's own could not be read.
enum class KvOwnFileProblem { None, Link, OtherAccount, NotAFile, TooLarge, Unreadable };

// Reads a regular file of this account at path, never through a link, up to
// maxBytes (a longer one is refused). True with *bytes filled, or with
// *absent set when there is no file at path; false when it cannot be read
// (a link, another account's file, a folder, too long, an error), *problem
// then saying which.
bool kvReadOwnFile(const QString& path, qint64 maxBytes, QByteArray* bytes, bool* absent = nullptr,
    KvOwnFileProblem* problem = nullptr);

// Puts bytes at path whole: written owner-only beside it, synced, then
// renamed over it, so that a reader finds the old or the new file whole and a
// link at path is replaced, never written through. Empty bytes remove the
// file (kvRemoveOwnFile). The folder is made private when missing.
bool kvReplaceOwnFile(const QString& path, const QByteArray& bytes);

// This installation's id, kept owner-only in its data folder (one program
// runs per data folder): it marks what the program leaves in folders it may
// share with other accounts and workstations. Made at the first call; never
// empty (one of this run's own when the folder cannot keep it).
QString kvInstallationId();
