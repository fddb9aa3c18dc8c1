// SQL_tools: one case written to, and read back from, a case file.

#include "core/logtext.h"
#include "store/exportnames.h"
#include "store/sql_tools_files_p.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cmath>

using namespace kvfiles;

namespace
{

// A value of the exported case given in place of its column (placeholder names).
using GivenFields = QVector<QPair<QString, QString>>;

// Moves single cases between the fiche table and encrypted case files. The exports select one row
// with some columns replaced by bound values, and writeFile puts it in place. The import loads a
// file into the temporary table, checks line count, spectral block and version there, and only
// then inserts the case with new owner values. The column list fixes the field order for both
// directions, and the key is set only while a FileSession lives.
QString ficheFields(const GivenFields& given)
{
    return encryptedFields(ficheColumns(), given);
}

// Marks a case that must not be taken for a cloud case of this installation.
constexpr uint ForeignCloudFiche = 4294967294u;

} // namespace

// Writes a case of this user to a new file in dir, either marked as sent or with the receiver
// blanked. The changes exist in the file only; the stored row is not altered.
bool SQL_tools::exportFiche(QString dir, uint idUser, uint idFiche, bool asSent, QString name)
{
    const QString cleaned = kvCleanExportName(name, tr("Patient inconnu"));
    if (!QDir().mkpath(dir + QLatin1Char('/')))
        qWarning().noquote() << "Export : cannot create" << logExcerpt(dir, MaxLoggedTextChars);
    // The name is made of the cleaned patient name, the case number and the export date, for
    // instance "Name 17 " followed by the date text.
    const QString path = kvFreePath(dir + QLatin1Char('/') + cleaned + QLatin1Char(' ') + QString::number(idFiche)
            + QLatin1Char(' ') + kvExportDateText(),
        QStringLiteral(".file-user-NORVA"));

    // These two choose the row; the values that replace columns are added below under the same
    // placeholder names as in given.
    SqlBindings bindings = { { QStringLiteral(":idUtilisateur"), idUser }, { QStringLiteral(":idFiche"), idFiche } };
    GivenFields given;
    if (asSent) {
        // Locked on arrival: sent, and not a cloud case of the importer's.
        given = { { QStringLiteral("send"), QStringLiteral(":send") },
            { QStringLiteral("idCloudFiche"), QStringLiteral(":idCloudFiche") } };
        // Bound as text, because the field is converted to text before encryption anyway.
        // importFiche reads the 2 back as a number other than 0 and so does not treat the case as
        // one in preparation.
        bindings << qMakePair(QStringLiteral(":send"), QVariant(QStringLiteral("2")))
                 << qMakePair(QStringLiteral(":idCloudFiche"), QVariant(QString::number(ForeignCloudFiche)));
    } else {
        // The receiver is left out.
        given = { { QStringLiteral("idCloudUser2"), QStringLiteral(":idCloudUser2") },
            { QStringLiteral("nom_societe2"), QStringLiteral(":nom_societe2") },
            { QStringLiteral("idCloudSociete2"), QStringLiteral(":idCloudSociete2") } };
        // Each placeholder added to given needs its binding here, or the statement fails.
        bindings << qMakePair(QStringLiteral(":idCloudUser2"), QVariant(QStringLiteral("0")))
                 << qMakePair(QStringLiteral(":nom_societe2"), QVariant(QStringLiteral("")))
                 << qMakePair(QStringLiteral(":idCloudSociete2"), QVariant(QStringLiteral("0")));
    }

    int serverError = 0;
    bool ok = false;
    {
        // The inner block ends the session, and with it the key variable, before the user is told
        // anything.
        StatementRunner db(this, StatementRunner::Local, QStringLiteral("export-%1").arg(idFiche));
        const FileSession session(db);
        ok = session.isSet()
            && writeFile(db,
                QStringLiteral("SELECT ") + ficheFields(given)
                    + QStringLiteral(" FROM fiche WHERE idFiche = :idFiche AND idUser = :idUtilisateur"
                                     " AND version IS NOT NULL"),
                bindings, path, KvFileAccess::UserPlaced, &serverError);
    }
    // The code writeFile reports for a target that is already there. Other failures give no
    // notice, just the false result.
    if (!ok && serverError == 1086) {
        tell(this,
            Notice::warning(tr("Erreur"),
                tr("Cette fiche a déjà été exportée il y a moins d'une minute. Veuillez attendre une minute pour "
                   "l'exporter à nouveau ou changer de dossier d'export.")));
    }
    return ok;
}

// Writes a case to the exact path given, with nom and prenom taken from the arguments instead of
// the stored row. All other columns go out as stored.
bool SQL_tools::exportPatientFile(QString path, uint idFiche, uint idCloudFiche, QString nom, QString prenom)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // A path without a slash, or with its only one at the start, has no folder to create.
    if (slash > 0 && !QDir().mkpath(path.left(slash)))
        qWarning().noquote() << "Export : cannot create the folder of" << logExcerpt(path, MaxLoggedTextChars);
    StatementRunner db(this, StatementRunner::Local, QStringLiteral("patient-file-%1").arg(idFiche));
    const FileSession session(db);
    if (!session.isSet())
        return false;
    // The case itself, and only while it is the copy of that cloud case: one line at most.
    return writeFile(db,
        QStringLiteral("SELECT ")
            + ficheFields({ { QStringLiteral("nom"), QStringLiteral(":nom") },
                { QStringLiteral("prenom"), QStringLiteral(":prenom") } })
            + QStringLiteral(" FROM fiche WHERE idFiche = :idFiche AND idCloudFiche = :idCloudFiche"),
        { { QStringLiteral(":idFiche"), idFiche }, { QStringLiteral(":idCloudFiche"), idCloudFiche },
            { QStringLiteral(":nom"), nom }, { QStringLiteral(":prenom"), prenom } },
        path, KvFileAccess::UserPlaced);
}

// Stores the single case of a file as a new case of idUser. The stages run from cheap to final:
// load, line count, content checks, insert. Since the insert is the only change to the fiche
// table, a refusal at any earlier point leaves it as it was.
bool SQL_tools::importFiche(
    uint idCloudSociete, uint idUser, uint idCloudUser, QString nomSociete, QString path, bool showMessages)
{
    const QString title = tr("Import impossible");
    // Returns false so that a check can log, tell and leave in one statement. The log entry is
    // written even when messages are off.
    auto refuse = [&](const QString& text) {
        qWarning().noquote() << "Import :" << logExcerpt(path, MaxLoggedTextChars) << "refused:" << text;
        if (showMessages)
            tell(this, Notice::warning(title, text));
        return false;
    };

    StatementRunner db(this, StatementRunner::Local, QStringLiteral("import-%1").arg(idUser));
    const FileSession session(db);
    if (!session.isSet())
        return false;
    // One field is expected for each case column, so a file of another kind, such as a contact
    // file with ten, does not load as a case.
    const FileLines lines(db, path, ficheColumns().size());
    if (lines.status() == FileLines::LoadFailed)
        return refuse(tr("Le fichier n'a pas pu être lu ou n'est pas un fichier de fiche. Import impossible."));
    if (lines.status() == FileLines::Unreadable)
        return refuse(tr("Le fichier est endommagé ou a été créé avec une autre clé. Import impossible."));
    if (lines.lineCount() == 0)
        return refuse(tr("Le fichier ne contient aucune fiche. Import impossible."));
    // The checks below look at one row while the insert takes every line, so a second line would
    // be stored unchecked.
    if (lines.lineCount() > 1)
        return refuse(tr("Le fichier contient plusieurs fiches. Import impossible."));

    // Checked before anything is stored.
    const QString sendField = fieldOf(ficheColumns(), QStringLiteral("send"));
    const QString carteField = fieldOf(ficheColumns(), QStringLiteral("carte_dent"));
    const QString versionField = fieldOf(ficheColumns(), QStringLiteral("version"));
    bool ran = false;
    // No WHERE is needed: the table holds exactly one line by now.
    const SqlRows checks
        = db.select(QStringLiteral("SELECT %1, %2, %3 FROM %4")
                        .arg(decrypted(sendField, Back::Unsigned), decrypted(versionField, Back::Decimal),
                            decrypted(carteField, Back::Binary), FileLines::Table),
            {}, &ran);
    if (!ran || checks.isEmpty())
        return false;
    // A NULL becomes 0 here, which agrees with the IFNULL in the insert below.
    const uint send = checks.first().value(0).toUInt();
    const double version = checks.first().value(1).toDouble();
    // Not sent through refuse(), because this case has its own log text and is also reported to
    // the cloud log, whether or not messages are shown.
    if (!spectralBlockSound(checks.first().value(2).toByteArray())) {
        qWarning().noquote() << "Import :" << logExcerpt(path, MaxLoggedTextChars) << "refused: damaged spectral block";
        if (showMessages)
            tell(this, Notice::warning(title, tr("La fiche est corrompue. Import impossible.")));
        addCloudLog(0, QStringLiteral("dataCorruption"), QStringLiteral("Lambda data truncated on loadficheUser."),
            QStringLiteral("loginSociete:%1").arg(getLogin()).toUtf8());
        return false;
    }
    // Only a higher major version is refused; files of the same or an older one go on.
    if (newerMajorVersion(version, KelvoranteVersion)) {
        return refuse(tr("Impossible d'importer la fiche car sa version (%1) est supérieure à celle du logiciel "
                         "(%2). Veuillez mettre à jour votre logiciel.")
                          .arg(qint64(std::trunc(version)))
                          .arg(qint64(std::trunc(double(KelvoranteVersion)))));
    }

    // A case in preparation becomes one of the importer's company, with no tie to the cloud;
    // any other keeps its sides and is marked as foreign to this installation's cloud cases.
    const QString sendValue = decrypted(sendField, Back::Unsigned);
    // Evaluated by the server inside the insert. With send 0 or NULL, idCloudFiche becomes 0 and
    // nom_societe1 the importer's company; with send 2, idCloudFiche becomes 4294967294 and
    // nom_societe1 is the one decrypted from the file.
    const QString preparation = QStringLiteral("IFNULL(%1, 0) = 0").arg(sendValue);
    // idFiche is given as NULL so that the server assigns a new key and the number from the file
    // can't collide with a case already stored.
    const uint id = db.insert(
        insertFromLines(QStringLiteral("fiche"), ficheColumns(),
            { { QStringLiteral("idFiche"), QStringLiteral("NULL") },
                { QStringLiteral("idUser"), QStringLiteral(":idUser") },
                { QStringLiteral("idCloudUser1"), QStringLiteral(":idCloudUser") },
                { QStringLiteral("idCloudSociete"), QStringLiteral(":idCloudSociete") },
                { QStringLiteral("avancement"), QStringLiteral("0") },
                { QStringLiteral("idCloudFiche"),
                    QStringLiteral("IF(%1, 0, %2)").arg(preparation).arg(ForeignCloudFiche) },
                { QStringLiteral("nom_societe1"),
                    QStringLiteral("IF(%1, :nom_societe, %2)")
                        .arg(preparation,
                            decrypted(fieldOf(ficheColumns(), QStringLiteral("nom_societe1")), Back::Char)) } }),
        { { QStringLiteral(":idUser"), idUser }, { QStringLiteral(":idCloudUser"), idCloudUser },
            { QStringLiteral(":idCloudSociete"), idCloudSociete }, { QStringLiteral(":nom_societe"), nomSociete } });
    // 0 stands for a failed insert, so it is never taken for the key of a case.
    if (id == 0)
        return false;
    // Affects the log text only; the insert has already told the two kinds apart.
    if (send == 0)
        qDebug().noquote() << QStringLiteral("Import active fiche ; update user data  ; id = %1").arg(id);
    else
        qDebug().noquote() << QStringLiteral("Import sent fiche ; id = %1").arg(id);
    return true;
}
