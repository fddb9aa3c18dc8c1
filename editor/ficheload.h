#pragma once

#include <QString>

class FicheDocument;
struct FicheRecord;

// Taking a stored case into a FicheDocument, without a window.
namespace FicheLoad
{

enum class Result {
    Loaded,
    MissingRow, // no case with that id
    CalibrationRefused, // an intensity capture without a 52-byte colorimetric block
    NoShadeGuide, // no guide file for this kind of capture
};

// Most bytes a patient photo or the prosthesis photo may inflate to.
constexpr int PhotoInflateLimit = 16 * 1024 * 1024;

// The guide folder of a kind of capture: "shade_data" for intensity captures,
// "shade_data_old" for older ones, under the base folder of the settings
// (KvConfig::Key::ShadeGuideBaseDir), by default the program's own folder.
QString shadeGuideFolder(bool isIntensity);

// VARCHAR1 read as FicheRecord::readVarchar1 does (the comment, written
// last, may hold ":" and ";"). A key that does not appear leaves its output
// untouched.
void readVarchar1(const QString& varchar1, QString* numBonCommande, QString* shadeComment);

// A laboratory (login beginning with "1") that received an order number
// prints the order document without the order details.
bool orderNotRequired(const QString& numBonCommande, const QString& companyLogin);

// The sender ids of a case in preparation follow the logged-in user and
// company; a zero id (no cloud account) never replaces a stored one.
struct CloudIdRepair {
    bool storeUser = false;
    bool storeCompany = false;
};
CloudIdRepair cloudIdRepair(uint avancement, uint caseUser1, uint userCloud, uint caseCompany, uint companyCloud);

// Copies the row into the document: members, decompressed pictures (a column
// of the wrong size leaves its member empty), the split calibration, the
// VARCHAR1 items and the production teeth; loads the calibration of an
// intensity capture, the shade guides of the capture's kind and the alpha
// matrix. Stops at the first failure; what was read stays set.
Result loadRecord(FicheDocument& doc, const FicheRecord& record);

} // namespace FicheLoad
