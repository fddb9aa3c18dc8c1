#pragma once

#include <QString>

// The company's order preferences, one text of "key:value" pairs separated by
// ";". The settings dialog owns the keys, values and defaults; the record
// store keeps the text as it is and reads only the tooth-chart pair.
namespace ProsthesistPreferences
{

inline const QString TeethNumberChartKey = QStringLiteral("prefTeethNumberChart");
inline const QString TeethNumberChartUS = QStringLiteral("US");

// Whether some part of text is exactly key:value, both compared
// case-sensitively; a part with more than one ":" does not count.
bool hasPair(const QString& text, const QString& key, const QString& value);

// Whether text selects the universal (US) tooth chart.
inline bool isTeethNumberChartUS(const QString& text)
{
    return hasPair(text, TeethNumberChartKey, TeethNumberChartUS);
}

} // namespace ProsthesistPreferences
