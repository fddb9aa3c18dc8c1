#pragma once

#include <QString>

// The company preferences that the case editor reads.
namespace FichePreferences
{

inline const QString MeasureUnitKey = QStringLiteral("prefMeasureUnit");
inline const QString MeasureUnitInch = QStringLiteral("inch");

// Whether the preferences text asks for distances in inches: some piece is
// exactly "prefMeasureUnit:inch" (case-sensitive, no third item).
bool measureInInches(const QString& preferences);

// Whether the case-file export can be offered: never on a locked editor, and
// never for a case kept out of the cloud exchange (send 2).
bool caseFileExportEnabled(bool readOnly, quint8 send);

} // namespace FichePreferences
