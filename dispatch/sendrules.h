#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// Widget-free decisions of sending a case: the receiving laboratory's
// preferences, which sending modes the send dialog offers, the version check
// of a cloud send, the comment limit and the file names of the PDF exports.
namespace SendRules
{

// What the laboratory's preference text asks of a case.
struct LabPreferences {
    QStringList requiredMissing; // translated labels, in the order found
    QStringList recommendedMissing;
    bool orderRequired = true;
    bool mailAlertRequested = false;
};

// preferences: "key:value;key:value"; a piece without exactly one ":" is
// skipped. photosEmpty: the case's four photos are all empty.
LabPreferences applyLabPreferences(const QString& preferences, int age, int sex, bool photosEmpty);

// The three mode buttons of the send dialog.
struct SendModes {
    bool cloud = false;
    bool mail = false;
    bool pdf = false;
};
// A laboratory known on the cloud (both company ids set) is reached only
// through the cloud; a manual contact by mail (when the laboratory's address
// and the user's mail account are set) or as a PDF. A case whose cloud send
// may have reached its laboratory, not yet known (sendUnderWay), is offered
// neither mail nor PDF: the laboratory would get it twice.
SendModes sendModes(uint idCloudSociete, uint idCloudSociete2, const QString& labMail, const QString& userMail,
    const QString& userMailPassword, bool sendUnderWay = false);

// A case may go to a laboratory whose software has the same or a greater
// integer version.
bool versionAllowed(float caseVersion, float receiverVersion);
// The refusal text naming both versions.
QString versionRefusalText(float caseVersion, float receiverVersion);

// The comment of the send dialog: fewer than three line breaks and at most
// 200 characters.
constexpr int CommentMaxChars = 200;
bool commentAccepted(const QString& text);

// Validation PDF of a case: folder + "/<nom>_<prenom>_<date>.pdf", names made
// file-safe; when that file exists, " (2)", " (3)"... before ".pdf".
QString validationPdfPath(const QString& folder, const QString& nom, const QString& prenom, const QDate& day);

// The proposed path of a PDF export: folder + "/" + file-safe "nom prenom".
QString exportPdfProposal(const QString& folder, const QString& nom, const QString& prenom);
// The chosen path with ".pdf" appended when it has no suffix at all.
QString exportPdfPath(const QString& chosen);

// The case file's name: "prenom nom <date in text form>".
QString caseFileName(const QString& prenom, const QString& nom, const QDate& day);

// A real cloud id (neither 0 nor the all-ones marker).
bool isRealCloudId(uint id);

} // namespace SendRules
