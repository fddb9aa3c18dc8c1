#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// The automatic case manager of a laboratory: received cases that no user
// took yet are accepted by the logged-in user, written as a zip of their order
// document and case file into the company's export folder, archived and
// shipped. What here needs no window: the company's switches, the zip's name
// and content, and the run over the cases to accept.
namespace AutoExport
{

// The entries of the export zip, in their order.
inline const QString OrderEntry = QStringLiteral("order.pdf");
inline const QString CaseFileEntry = QStringLiteral("patientFile.file-user-NORVA");

// The four preferences of the company text that the automatic export reads.
struct Preferences {
    bool ficheAuto = false; // "prefFicheAuto" is "needed": the automatic case manager is on
    bool autoAccept = false; // "prefAutoAccept" is "needed"
    bool withPatientName = false; // "prefFicheAutoName" is "needed"
    QString folder; // "prefAutoAcceptFolder" (the last one), ':' and ';' put back

    static Preferences fromText(const QString& text);
    // Both switches on: received cases are accepted and exported by themselves.
    bool automatic() const { return ficheAuto && autoAccept; }
};

// The zip of a case in folder: "<company> - <first name> <last name> - <order
// number>.zip". The parts come from the sending company: each one is made a
// plain file name (no separator, no character a file system refuses), so the
// zip always lands in folder itself. The patient's names are always there.
QString zipPath(const QString& folder, QString company, QString prenom, QString nom, QString orderNumber);

// The patient's names written into the case file: without the name, the
// cloud id as last name and an empty first name.
QPair<QString, QString> caseFileNames(const QString& nom, const QString& prenom, uint idCloudFiche, bool withName);

// Zips the files (order.pdf first, then the case file), each under its bare
// name; an archive of that name is replaced. False when a file is missing
// (nothing written) or the archive cannot be written (none left behind).
bool writeZip(const QString& zipFile, const QStringList& files);

// The loading bar's value before case k of n: (k - 1) x (100 / n), truncated.
int progressBefore(int k, int n);

// The run over the cases to accept, (idFiche, idCloudFiche) pairs in order:
// before case k of n, announce(k, n); then exportOne. The first failure ends
// the run; the cases after it are left for a later refresh.
struct RunResult {
    int exported = 0;
    bool complete = true; // every case was exported
};
RunResult exportAll(const QList<QPair<uint, uint>>& cases, const std::function<void(int k, int n)>& announce,
    const std::function<bool(uint idFiche, uint idCloudFiche)>& exportOne);

} // namespace AutoExport
